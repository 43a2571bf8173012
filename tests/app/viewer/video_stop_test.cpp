// A host's stream on which the decoder never comes back, as libavcodec's
// slice threads may wait on one another for good: the session ends with its
// text, and neither ending it, nor opening the next one, nor quitting waits
// for that decoder.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "bindings/kit_conversions.hpp"
#include "kit/frames/host_clock.hpp"
#include "tests/app/viewer/session_rig.hpp"
#include "tests/kit/support/encoded_clip.hpp"
#include "tests/kit/support/held_decoder.hpp"

namespace ov::app::testing {
namespace {

using kit::testing::DecoderHold;

// Ends the test program with a message when the step it guards has not
// returned within its limit: without the behaviour under test these steps
// wait for good, on the main thread, where no other check could catch them.
class Watchdog {
public:
    Watchdog(const char* step, std::chrono::seconds limit)
        : thread_([this, step, limit] {
              std::unique_lock lock(mutex_);
              if (!changed_.wait_for(lock, limit, [&] { return done_; })) {
                  std::fprintf(stderr, "%s did not return within %lld s\n", step,
                               static_cast<long long>(limit.count()));
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::thread thread_;
};

// Each step returns in milliseconds; the limit holds on a slow machine.
constexpr std::chrono::seconds kStepLimit{30};

class VideoStop : public SessionRig {
protected:
    static void SetUpTestSuite() { clip_ = kit::testing::encodeClip(kit::VideoCodec::h264, 320, 180, 2); }
    static void TearDownTestSuite() { clip_.clear(); }

    void TearDown() override {
        {
            Watchdog watchdog("quitting", kStepLimit);
            SessionRig::TearDown();
        }
        hold->release();
    }

    // Sessions whose first `held` decoders never come back while the hold stands.
    ViewerSessionServices holding(std::size_t held, std::chrono::milliseconds timeLimit) {
        ViewerSessionServices with = services();
        with.decoding = {kit::testing::heldThenRealDecoders(hold, held), timeLimit, lost};
        return with;
    }

    void sendFrame(std::size_t i) {
        report([&](bindings::ViewerDelegate& engine) {
            engine.onFrame(bindings::videoFrame(clip_[i].encoded));
        });
    }

    // Opens the session again by hand, as "Reconectar" does, until the engine reports it connected.
    void reconnectConnected() {
        const std::size_t before = viewers.size();
        {
            Watchdog watchdog("reopening", kStepLimit);
            session->reconnect();
        }
        ASSERT_TRUE(waitUntil([&] { return openedSince(before); }));
        report([&](bindings::ViewerDelegate& engine) { engine.onConnected(true, "123 456"); });
        ASSERT_TRUE(session->state().isConnected());
    }

    std::int64_t keyframesShown() const {
        return session->receiver().stats().snapshot(kit::HostClock::now()).keyframes;
    }

    static inline std::vector<kit::testing::ClipFrame> clip_;
    std::shared_ptr<DecoderHold> hold = std::make_shared<DecoderHold>();
    std::shared_ptr<kit::LostDecoders> lost = std::make_shared<kit::LostDecoders>(2);
};

TEST_F(VideoStop, ADecodeThatDoesNotComeBackEndsTheSessionWithItsTextAndTheNextOneShows) {
    makeSession(holding(1, 200ms));
    startConnected();
    sendFrame(0);
    ASSERT_TRUE(waitUntil([&] { return session->state().isClosed(); }));
    EXPECT_EQ(session->state(),
              ViewerSessionState::closed(QString::fromUtf8(ViewerSession::decoderStuckText)));
    EXPECT_TRUE(engine().closed);
    EXPECT_EQ(lost->count(), 1u);

    reconnectConnected();
    sendFrame(0);
    sendFrame(1);
    EXPECT_TRUE(waitUntil([&] { return keyframesShown() == 1; }));
    {
        Watchdog watchdog("ending", kStepLimit);
        session->close();
    }
    EXPECT_EQ(lost->count(), 1u);
}

// Before the time limit has passed: the user reopens, or quits, while the
// decode still runs.
TEST_F(VideoStop, ReopeningAndQuittingDuringADecodeDoNotWaitForIt) {
    makeSession(holding(2, std::chrono::hours(1)));
    startConnected();
    sendFrame(0);
    ASSERT_TRUE(hold->waitForEntered(1));
    reconnectConnected();
    EXPECT_EQ(lost->count(), 1u);

    sendFrame(0);
    ASSERT_TRUE(hold->waitForEntered(2));
    EXPECT_TRUE(session->state().isConnected());
    // Quitting (TearDown) lets the second decoder go as well.
}

// A host cannot pile up decoders that never come back: past the bound, a
// session's video is refused with its text.
TEST_F(VideoStop, PastTheBoundOfLostDecodersASessionsVideoIsRefusedWithItsText) {
    makeSession(holding(2, 200ms));
    startConnected();
    for (int stuck = 0; stuck < 2; ++stuck) {
        if (stuck > 0) reconnectConnected();
        sendFrame(0);
        ASSERT_TRUE(waitUntil([&] { return session->state().isClosed(); }));
        EXPECT_EQ(session->state(),
                  ViewerSessionState::closed(QString::fromUtf8(ViewerSession::decoderStuckText)));
    }
    EXPECT_EQ(lost->count(), 2u);

    reconnectConnected();
    sendFrame(0);
    ASSERT_TRUE(waitUntil([&] { return session->state().isClosed(); }));
    EXPECT_EQ(session->state(),
              ViewerSessionState::closed(QString::fromUtf8(ViewerSession::tooManyLostDecodersText)));
    EXPECT_TRUE(engine().closed);
}

}  // namespace
}  // namespace ov::app::testing
