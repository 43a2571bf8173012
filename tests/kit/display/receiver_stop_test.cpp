// A decoder that never comes back, as libavcodec's slice threads may wait on
// one another for good over a hostile host's slices: the receiver stops, lets
// the decoder go without waiting for it, and neither resetting nor destroying
// it waits for that decode.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kit/display/remote_receiver.hpp"
#include "testing/eventually.hpp"
#include "tests/kit/support/encoded_clip.hpp"
#include "tests/kit/support/held_decoder.hpp"
#include "tests/kit/support/quiet_libav.hpp"

namespace ov::kit {
namespace {

using namespace std::chrono_literals;
using testing::DecoderHold;
using testing::heldThenRealDecoders;
using testing::slowDecoders;
using Stop = RemoteReceiver::Stop;

// A wait that would last for good without the behaviour under test; on a
// slow machine each of these returns within milliseconds.
constexpr auto kWatchdog = 30s;

// Runs `step` on a thread of its own and says whether it came back before
// the watchdog; one that does not is left to the process's end.
bool returns(std::function<void()> step) {
    auto done = std::make_shared<std::promise<void>>();
    auto returned = done->get_future();
    std::thread([step = std::move(step), done] {
        step();
        done->set_value();
    }).detach();
    return returned.wait_for(kWatchdog) == std::future_status::ready;
}

// Whether a thread of this process carries `name`.
bool hasThreadNamed(const std::string& name) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm == name) return true;
    }
    return false;
}

// Lets the decodes held in `hold` out when it goes.
struct ReleaseAtEnd {
    std::shared_ptr<DecoderHold> hold;
    ~ReleaseAtEnd() { hold->release(); }
};

// What a receiver reported.
class Reports {
public:
    explicit Reports(RemoteReceiver& receiver) {
        receiver.setOnDecoded([this](const DecodedFrame& frame) {
            std::lock_guard lock(mutex_);
            decoded_.push_back(frame.source.sequence);
            changed_.notify_all();
        });
        receiver.setOnStopped([this](Stop why) {
            std::lock_guard lock(mutex_);
            stops_.push_back(why);
            changed_.notify_all();
        });
    }

    bool waitFor(
        const std::function<bool(const std::vector<std::uint64_t>&, const std::vector<Stop>&)>& done) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 60s, [&] { return done(decoded_, stops_); });
    }
    std::vector<Stop> stops() {
        std::lock_guard lock(mutex_);
        return stops_;
    }
    std::vector<std::uint64_t> decoded() {
        std::lock_guard lock(mutex_);
        return decoded_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::uint64_t> decoded_;
    std::vector<Stop> stops_;
};

class ReceiverStop : public ::testing::Test {
protected:
    static void SetUpTestSuite() { clip_ = testing::encodeClip(VideoCodec::h264, 320, 180, 3); }
    static void TearDownTestSuite() { clip_.clear(); }

    void TearDown() override {
        hold_->release();
        // The decodes let go come back, and their threads end on their own.
        for (int i = 0; i < 6000 && lost_->count() > 0; ++i) std::this_thread::sleep_for(10ms);
        EXPECT_EQ(lost_->count(), 0u);
    }

    ReceiverDecoding decoding(std::size_t held, std::chrono::milliseconds timeLimit) const {
        return {heldThenRealDecoders(hold_, held), timeLimit, lost_};
    }

    static const EncodedFrame& frame(std::size_t i) { return clip_[i].encoded; }

    // Sessions, one after another, whose decode does not come back, until
    // `count` decoders in all are lost.
    void loseDecoders(std::size_t count) {
        while (lost_->count() < count) {
            RemoteReceiver stuck(decoding(1, 200ms));
            Reports reports(stuck);
            stuck.receive(frame(0));
            ASSERT_TRUE(reports.waitFor([](const auto&, const auto& stops) { return !stops.empty(); }));
        }
    }

    static inline std::vector<testing::ClipFrame> clip_;
    std::shared_ptr<DecoderHold> hold_ = std::make_shared<DecoderHold>();
    std::shared_ptr<LostDecoders> lost_ = std::make_shared<LostDecoders>(2);
};

TEST_F(ReceiverStop, ADecodeThatDoesNotComeBackStopsTheReceiverOnceAndItsDecoderIsLetGo) {
    RemoteReceiver receiver(decoding(1, 200ms));
    Reports reports(receiver);
    receiver.receive(frame(0));
    receiver.receive(frame(1));
    ASSERT_TRUE(reports.waitFor([](const auto&, const auto& stops) { return !stops.empty(); }));
    EXPECT_EQ(lost_->count(), 1u);
    // Frames after the stop are dropped: no decoder is made for them, nothing more is told.
    receiver.receive(frame(0));
    EXPECT_TRUE(returns([&] { receiver.reset(); }));
    EXPECT_EQ(reports.stops(), std::vector<Stop>{Stop::decoderStuck});
    EXPECT_TRUE(reports.decoded().empty());

    // After the reset a fresh decoder shows our stream; the one let go still waits.
    for (std::size_t i = 0; i < 3; ++i) receiver.receive(frame(i));
    ASSERT_TRUE(reports.waitFor([](const auto& decoded, const auto&) { return decoded.size() == 3; }));
    EXPECT_EQ(lost_->count(), 1u);
    EXPECT_TRUE(returns([&] { receiver.reset(); }));
}

// Before the time limit: a new session's opening, or the session's end,
// does not wait for the decode running.
TEST_F(ReceiverStop, ResetAndDestructionDoNotWaitForADecodeRunning) {
    auto receiver = std::make_unique<RemoteReceiver>(decoding(2, 1h));
    Reports reports(*receiver);
    receiver->receive(frame(0));
    receiver->receive(frame(1));
    ASSERT_TRUE(hold_->waitForEntered(1));
    EXPECT_TRUE(returns([&] { receiver->reset(); }));
    EXPECT_EQ(lost_->count(), 1u);

    receiver->receive(frame(0));
    ASSERT_TRUE(hold_->waitForEntered(2));
    EXPECT_TRUE(returns([&] { receiver.reset(); }));
    EXPECT_EQ(lost_->count(), 2u);
    EXPECT_TRUE(reports.stops().empty());
    EXPECT_TRUE(reports.decoded().empty());
}

// A host cannot pile up decoders that never come back: past the bound, no
// decoder is made and the receiver stops until one comes back.
TEST_F(ReceiverStop, PastTheBoundOfLostDecodersNoDecoderIsMade) {
    ASSERT_NO_FATAL_FAILURE(loseDecoders(2));
    EXPECT_EQ(lost_->count(), 2u);

    bool made = false;
    RemoteReceiver refused({[&made] {
                                made = true;
                                return makeVideoDecoder();
                            },
                            1h, lost_});
    Reports reports(refused);
    refused.receive(frame(0));
    ASSERT_TRUE(reports.waitFor([](const auto&, const auto& stops) { return !stops.empty(); }));
    EXPECT_EQ(reports.stops(), std::vector<Stop>{Stop::tooManyLostDecoders});
    EXPECT_FALSE(made);

    // Once the lost decodes come back, their room is free again.
    hold_->release();
    for (int i = 0; i < 6000 && lost_->count() > 0; ++i) std::this_thread::sleep_for(10ms);
    refused.reset();
    refused.receive(frame(0));
    ASSERT_TRUE(reports.waitFor([](const auto& decoded, const auto&) { return decoded.size() == 1; }));
    EXPECT_TRUE(made);
    refused.reset();
}

// Each session decodes on its own. Beside a decoder already lost, another
// session's decode that does not come back, or that takes longer than this
// session's time limit, neither stops nor holds this session's pictures: its
// limit counts its own decodes only.
TEST_F(ReceiverStop, AnotherSessionsHungOrSlowDecodesNeitherStopNorHoldThisSessionsPictures) {
    ASSERT_NO_FATAL_FAILURE(loseDecoders(1));
    struct Case {
        const char* what;
        FrameDecoderFactory (*otherDecoders)(std::shared_ptr<DecoderHold> hold);
    };
    const Case cases[] = {
        {"beside a decode that does not come back",
         [](std::shared_ptr<DecoderHold> hold) { return heldThenRealDecoders(std::move(hold), 1); }},
        {"beside decodes of 5 s each",
         [](std::shared_ptr<DecoderHold> hold) { return slowDecoders(std::move(hold), 5s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The decode of the case before, let go with its session, has come back.
        ASSERT_TRUE(ov::testing::eventually([&] { return lost_->count() == 1; }, kWatchdog));
        const auto otherHold = std::make_shared<DecoderHold>();
        RemoteReceiver other({c.otherDecoders(otherHold), 1h, lost_});
        // Its decode comes back before the other session ends.
        const ReleaseAtEnd releaseOther{otherHold};
        other.receive(frame(0));
        ASSERT_TRUE(otherHold->waitForEntered(1));

        RemoteReceiver honest({makeVideoDecoder, 3s, lost_});
        Reports reports(honest);
        for (std::size_t i = 0; i < clip_.size(); ++i) honest.receive(frame(i));
        ASSERT_TRUE(reports.waitFor([](const auto& decoded, const auto& stops) {
            return decoded.size() == clip_.size() || !stops.empty();
        }));
        EXPECT_TRUE(reports.stops().empty());
        EXPECT_EQ(reports.decoded().size(), clip_.size());
    }
}

// The bound is the whole program's, and it refuses only new decoders: past
// it, a session already showing a screen keeps its pictures, while no
// session, that one reopened included, makes a decoder.
TEST_F(ReceiverStop, PastTheBoundASessionAlreadyDecodingGoesOnAndNoSessionMakesANewDecoder) {
    RemoteReceiver open(decoding(0, 1h));
    Reports openReports(open);
    open.receive(frame(0));
    ASSERT_TRUE(openReports.waitFor([](const auto& decoded, const auto&) { return decoded.size() == 1; }));
    ASSERT_NO_FATAL_FAILURE(loseDecoders(2));

    for (std::size_t i = 1; i < clip_.size(); ++i) open.receive(frame(i));
    ASSERT_TRUE(openReports.waitFor([](const auto& decoded, const auto& stops) {
        return decoded.size() == clip_.size() || !stops.empty();
    }));
    EXPECT_TRUE(openReports.stops().empty());
    EXPECT_EQ(openReports.decoded().size(), clip_.size());

    open.reset();
    open.receive(frame(0));
    ASSERT_TRUE(openReports.waitFor([](const auto&, const auto& stops) { return !stops.empty(); }));
    EXPECT_EQ(openReports.stops(), std::vector<Stop>{Stop::tooManyLostDecoders});
    EXPECT_EQ(lost_->count(), 2u);
}

// The session's last hold on the receiver may go in one of the receiver's
// own callbacks, on its queue: the session ends on the main thread while a
// keyframe request or the stop holds it. The receiver ends there, and what
// its queue was running ends with it, before the queue's thread.
TEST_F(ReceiverStop, TheLastOwnerMayLetTheReceiverGoInItsOwnCallbacks) {
    for (const bool stopping : {false, true}) {
        SCOPED_TRACE(stopping ? "in the stop" : "in a keyframe request");
        // A delta frame first asks for a keyframe; a held decoder stops the receiver.
        auto owner = std::make_shared<RemoteReceiver>(decoding(stopping ? 1 : 0, 200ms));
        std::promise<void> letGo;
        const auto letOwnerGo = [&owner, &letGo] {
            std::shared_ptr<RemoteReceiver> last = std::exchange(owner, nullptr);
            last.reset();
            letGo.set_value();
        };
        owner->setOnNeedKeyframe(letOwnerGo);
        owner->setOnStopped([letOwnerGo](Stop) { letOwnerGo(); });
        owner->receive(frame(1));
        ASSERT_EQ(letGo.get_future().wait_for(kWatchdog), std::future_status::ready);
        bool queueEnded = false;
        for (int i = 0; i < 3000 && !queueEnded; ++i) {
            queueEnded = !hasThreadNamed("orvane.receive");
            if (!queueEnded) std::this_thread::sleep_for(10ms);
        }
        EXPECT_TRUE(queueEnded);
    }
}

}  // namespace
}  // namespace ov::kit
