#include "client/host/keyframe_answers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "client/host/dropped_frames.hpp"
#include "client/host/viewer_feed.hpp"
#include "tests/client/host/fed_session_loop.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using Clock = KeyframeAnswers::Clock;
constexpr Clock::duration gap = KeyframeAnswers::min_gap;

const Clock::time_point origin = Clock::time_point{} + 1h;

TEST(KeyframeAnswersTest, ARequestSoonAfterAnAnswerIsHeldUntilTheGapHasPassed) {
    KeyframeAnswers answers;
    ASSERT_TRUE(answers.requested(origin, false));
    // The key frame has gone out; the viewer asks again at once, then keeps asking.
    EXPECT_FALSE(answers.requested(origin + 10ms, false));
    EXPECT_FALSE(answers.requested(origin + 20ms, false));
    ASSERT_EQ(answers.due(), origin + gap);
    EXPECT_FALSE(answers.take_due(origin + gap - 1ns, false));
    EXPECT_TRUE(answers.take_due(origin + gap, false));
    EXPECT_FALSE(answers.due()) << "the requests meanwhile added nothing";
    EXPECT_FALSE(answers.take_due(origin + 2 * gap, false));
}

TEST(KeyframeAnswersTest, ARequestWhileTheKeyFrameAskedForIsUnsentAddsNothingWithinTheGap) {
    KeyframeAnswers answers;
    ASSERT_TRUE(answers.requested(origin, false));
    EXPECT_FALSE(answers.requested(origin + 500ms, true));
    EXPECT_FALSE(answers.due());
    // Still unsent a whole gap later: it may never come, so ask again.
    EXPECT_TRUE(answers.requested(origin + gap, true));
}

TEST(KeyframeAnswersTest, AHeldRequestIsServedByAKeyFrameAskedForSinceIt) {
    KeyframeAnswers answers;
    ASSERT_TRUE(answers.requested(origin, false));
    EXPECT_FALSE(answers.requested(origin + 100ms, false));
    // The host asked for a key frame of its own meanwhile (a dropped frame).
    EXPECT_FALSE(answers.take_due(origin + gap, true));
    EXPECT_FALSE(answers.due());
    // The next request is not held back by an answer that was not given.
    EXPECT_TRUE(answers.requested(origin + gap + 1ms, false));
}

// Requests, key frames sent and key frames the host asks for on its own, at
// random over a minute: answers are never closer than the gap, and every
// request is followed within the gap by a key frame asked for, unless one
// asked for before it was still unsent.
TEST(KeyframeAnswersTest, AnswersKeepTheGapAndNoRequestGoesUnserved) {
    std::mt19937 random(7);
    std::bernoulli_distribution request(0.05);
    std::bernoulli_distribution keyframe_sent(0.1);
    std::bernoulli_distribution host_asks(0.001);

    KeyframeAnswers answers;
    bool pending = false;
    std::optional<Clock::time_point> last_answer;
    std::vector<Clock::time_point> asks;          // by the answers or by the host
    std::vector<Clock::time_point> to_be_served;  // requests made with no key frame pending
    int answered = 0;
    auto answer = [&](Clock::time_point now) {
        if (last_answer) {
            EXPECT_GE(now - *last_answer, gap);
        }
        last_answer = now;
        pending = true;
        asks.push_back(now);
        ++answered;
    };
    for (Clock::time_point now = origin; now < origin + 60s; now += 1ms) {
        if (answers.take_due(now, pending)) answer(now);
        if (pending && keyframe_sent(random)) pending = false;
        if (host_asks(random)) {
            pending = true;
            asks.push_back(now);
        }
        if (request(random)) {
            if (!pending) to_be_served.push_back(now);
            if (answers.requested(now, pending)) answer(now);
        }
    }
    EXPECT_GE(answered, 50);
    for (Clock::time_point at : to_be_served) {
        if (at >= origin + 59s) break;
        auto ask = std::lower_bound(asks.begin(), asks.end(), at);
        ASSERT_NE(ask, asks.end());
        EXPECT_LE(*ask - at, gap) << "request at " << (at - origin) / 1ms << " ms";
    }
}

// The application behind a session: notes when it is asked for a key frame,
// and may send one at once to its viewer, whose writer takes it.
class KeyframeApp {
public:
    static std::shared_ptr<KeyframeApp> serve(testing::RunState& run, bool sends_keyframe) {
        auto app = std::make_shared<KeyframeApp>();
        run.attach("s-1", app->screen_);
        run.delegate->set_when_keyframe_requested(
            [app, weak_run = std::weak_ptr<Shared>(run.shared), sends_keyframe] {
                app->asked();
                if (!sends_keyframe) return;
                if (auto shared = weak_run.lock()) app->send_keyframe(*shared);
            });
        return app;
    }

    std::vector<Clock::time_point> asked_at() const {
        std::lock_guard lock(mutex_);
        return asked_at_;
    }

    // Waits until the application was asked `count` times.
    bool wait_asked(std::size_t count) const {
        const auto deadline = Clock::now() + 10s;
        while (asked_at().size() < count) {
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

private:
    void asked() {
        std::lock_guard lock(mutex_);
        asked_at_.push_back(Clock::now());
    }

    void send_keyframe(Shared& shared) {
        proto::VideoFrame frame;
        frame.keyframe = true;
        frame.data.assign(8, 0x11);
        EXPECT_TRUE(send_frame(shared, std::move(frame)));
        EXPECT_TRUE(screen_.to_viewer->try_pop());
        --screen_.channel->in_flight;
    }

    testing::TestChannel screen_;
    mutable std::mutex mutex_;
    std::vector<Clock::time_point> asked_at_;
};

TEST(HostKeyframeRequests, AFloodOfRequestsAsksTheApplicationAboutOnceASecond) {
    struct Case {
        const char* what;
        bool sends_keyframe;
    };
    const Case cases[] = {
        {"the application sends each key frame at once", true},
        {"the application never sends the key frame", false},
    };
    constexpr int requests = 100'000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::FedSessionLoop loop;
        auto app = KeyframeApp::serve(loop.run, c.sends_keyframe);
        loop.start();
        // Spread over about three seconds.
        const auto began = Clock::now();
        for (int i = 0; i < requests; ++i) {
            ASSERT_TRUE(loop.send(proto::to_host::KeyframeRequest{}));
            if (i % 1000 == 999) std::this_thread::sleep_until(began + (i + 1) * 30us);
        }
        const auto flood = Clock::now() - began;
        // A request held at the flood's end is answered a second later.
        std::this_thread::sleep_for(gap + 200ms);
        EXPECT_EQ(loop.end(), "end of test");

        const std::size_t asked = app->asked_at().size();
        const std::string figures = std::to_string(requests) + " requests in " + std::to_string(flood / 1ms) +
                                    " ms, " + std::to_string(asked) + " asked";
        ::testing::Test::RecordProperty(c.sends_keyframe ? "sending" : "never_sending", figures);
        EXPECT_GE(asked, 2u) << "the flood lasted " << flood / 1ms << " ms";
        EXPECT_LE(asked, static_cast<std::size_t>(flood / gap) + 2)
            << "the flood lasted " << flood / 1ms << " ms";
    }
}

TEST(HostKeyframeRequests, ARequestRightAfterAKeyFrameIsAnsweredOnceTheSecondEnds) {
    for (const bool control : {true, false}) {
        SCOPED_TRACE(control ? "in control" : "view only");
        testing::FedSessionLoop loop;
        loop.run.shared->control_allowed = control;
        auto app = KeyframeApp::serve(loop.run, true);
        loop.start();
        ASSERT_TRUE(loop.send(proto::to_host::KeyframeRequest{}));
        ASSERT_TRUE(app->wait_asked(1));
        // The key frame has gone out; it was lost on the way.
        ASSERT_TRUE(loop.send(proto::to_host::KeyframeRequest{}));
        ASSERT_TRUE(app->wait_asked(2)) << "the second request was never answered";
        const std::vector<Clock::time_point> asked = app->asked_at();
        // Times taken in the application, each a little after the answer.
        EXPECT_GE(asked[1] - asked[0], gap - 100ms);
        EXPECT_EQ(loop.end(), "end of test");
    }
}

// Frames dropped for the transport share the limiter's gap.
TEST(DroppedFramesTest, AsksOnlyWhileTheTransportMovesAndAtMostOnceAGap) {
    enum Step { drop, moving };
    struct Row {
        Step step;
        Clock::duration at;
        bool asks;
    };
    const std::vector<Row> rows = {
        {moving, 0ms, false},          // nothing dropped, nothing owed
        {drop, 10ms, false},           // the transport stalls: owed
        {drop, 20ms, false},           // still owed once
        {moving, 500ms, true},         // it moves again
        {moving, 510ms, false},        // asked already
        {drop, 600ms, false},          // the key frame itself was dropped
        {moving, 700ms, false},        // held: within the gap
        {drop, 800ms, false},          // adds nothing to the held one
        {moving, 500ms + gap, true},   // the gap has passed
        {moving, 600ms + gap, false},  // once
        {drop, 2 * gap + 600ms, false},
        {moving, 2 * gap + 700ms, true},  // a gap after the last ask
    };
    DroppedFrames frames;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        if (rows[i].step == drop) {
            frames.dropped();
        } else {
            EXPECT_EQ(frames.ask_now(origin + rows[i].at), rows[i].asks);
        }
    }
}

}  // namespace
}  // namespace ov::client
