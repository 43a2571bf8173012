#include "kit/display/remote_receiver.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>

#include "kit/codec/nal_units.hpp"
#include "kit/frames/host_clock.hpp"
#include "tests/kit/support/encoded_clip.hpp"
#include "tests/kit/support/quiet_libav.hpp"
#include "tests/kit/support/sequence_sets.hpp"

namespace ov::kit {
namespace {

using testing::ClipFrame;

std::string currentThreadName() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// What a receiver reported, with a gate that can hold its queue inside onDecoded.
class Observer {
public:
    explicit Observer(RemoteReceiver& receiver) {
        receiver.setOnDecoded([this](const DecodedFrame& frame) {
            std::unique_lock lock(mutex_);
            sequences_.push_back(frame.source.sequence);
            changed_.notify_all();
            changed_.wait(lock, [&] { return open_; });
        });
        receiver.setOnNeedKeyframe([this] {
            std::lock_guard lock(mutex_);
            requestThreads_.push_back(currentThreadName());
            changed_.notify_all();
        });
    }

    void close() { setOpen(false); }
    void open() { setOpen(true); }

    // Waits until `count` pictures have come out (the gate holds the queue after the last one).
    void waitForDecoded(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return sequences_.size() >= count; });
    }
    void waitForRequests(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return requestThreads_.size() >= count; });
    }

    std::vector<std::uint64_t> sequences() {
        std::lock_guard lock(mutex_);
        return sequences_;
    }
    std::vector<std::string> requestThreads() {
        std::lock_guard lock(mutex_);
        return requestThreads_;
    }

private:
    void setOpen(bool open) {
        std::lock_guard lock(mutex_);
        open_ = open;
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
    std::vector<std::uint64_t> sequences_;
    std::vector<std::string> requestThreads_;
};

class RemoteReceiverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { clip_ = testing::encodeClip(VideoCodec::h264, 320, 180, 12); }
    static void TearDownTestSuite() { clip_.clear(); }

    // Nothing runs on the receiver's queue any more when the observer goes.
    void TearDown() override {
        observer_.open();
        receiver_.reset();
    }

    const EncodedFrame& frame(std::size_t i) { return clip_[i].encoded; }

    static inline std::vector<ClipFrame> clip_;
    RemoteReceiver receiver_;
    Observer observer_{receiver_};
};

TEST_F(RemoteReceiverTest, DecodesInOrderAndRecordsEveryPicture) {
    // Bursts that fit the queue.
    for (std::size_t i = 0; i < RemoteReceiver::kQueueLimit; ++i) receiver_.receive(frame(i));
    observer_.waitForDecoded(4);
    receiver_.receive(frame(4));
    observer_.waitForDecoded(5);
    EXPECT_EQ(observer_.sequences(), (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
    const StatsSnapshot s = receiver_.stats().snapshot(HostClock::now());
    EXPECT_EQ(s.fps, 5);
    EXPECT_EQ(s.keyframes, 1);
    EXPECT_EQ(s.width, 320);
    EXPECT_EQ(s.dropped, 0);
    EXPECT_TRUE(observer_.requestThreads().empty());
}

TEST_F(RemoteReceiverTest, EveryDeltaAfterResetAsksForAKeyframeOnTheReceiverQueue) {
    receiver_.receive(frame(0));
    receiver_.receive(frame(1));
    observer_.waitForDecoded(2);
    receiver_.reset();
    EXPECT_EQ(receiver_.stats().snapshot(HostClock::now()).fps, 0);

    for (std::size_t i = 2; i < 5; ++i) receiver_.receive(frame(i));
    observer_.waitForRequests(3);
    EXPECT_EQ(observer_.requestThreads(), std::vector<std::string>(3, "orvane.receive"));

    receiver_.receive(frame(0));
    receiver_.receive(frame(1));
    observer_.waitForDecoded(4);
    receiver_.reset();
    EXPECT_EQ(observer_.requestThreads().size(), 3u);
}

// A picture being handed on when a new session starts is the last one of
// the session before: nothing of it comes after reset() returns.
TEST_F(RemoteReceiverTest, ResetReturnsAfterThePictureBeingDeliveredAndNothingOfTheSessionBeforeFollows) {
    observer_.close();
    receiver_.receive(frame(0));
    observer_.waitForDecoded(1);  // the queue is held inside the first picture's delivery
    receiver_.receive(frame(1));
    receiver_.receive(frame(2));
    auto reset = std::async(std::launch::async, [&] {
        receiver_.reset();
        return observer_.sequences().size();
    });
    EXPECT_EQ(reset.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    observer_.open();
    const std::size_t before = reset.get();

    receiver_.receive(frame(0));
    observer_.waitForDecoded(before + 1);
    const std::vector<std::uint64_t> sequences = observer_.sequences();
    EXPECT_EQ(sequences.size(), before + 1);
    EXPECT_EQ(sequences.back(), 1u);
}

TEST_F(RemoteReceiverTest, OverflowDropsWaitingDeltasAndAsksOnceForAKeyframe) {
    observer_.close();
    receiver_.receive(frame(0));
    observer_.waitForDecoded(1);
    for (std::size_t i = 1; i <= RemoteReceiver::kQueueLimit; ++i) receiver_.receive(frame(i));
    // The fifth waiting frame overflows: the four waiting deltas and it are dropped,
    // and so is every delta until the next keyframe.
    for (std::size_t i = 5; i < 8; ++i) receiver_.receive(frame(i));
    EXPECT_EQ(receiver_.stats().snapshot(HostClock::now()).dropped, 7);

    observer_.open();
    observer_.waitForRequests(1);
    receiver_.receive(frame(0));  // the keyframe the sender answers with
    receiver_.receive(frame(1));
    receiver_.receive(frame(2));
    observer_.waitForDecoded(4);
    receiver_.reset();  // everything handled
    EXPECT_EQ(observer_.sequences(), (std::vector<std::uint64_t>{1, 1, 2, 3}));
    EXPECT_EQ(observer_.requestThreads().size(), 1u);
}

TEST_F(RemoteReceiverTest, OverflowKeepsAWaitingKeyframe) {
    observer_.close();
    receiver_.receive(frame(0));
    observer_.waitForDecoded(1);
    receiver_.receive(frame(1));
    receiver_.receive(frame(2));
    receiver_.receive(frame(0));  // a keyframe waits behind two deltas
    receiver_.receive(frame(1));
    receiver_.receive(frame(0));  // overflow by a keyframe: nothing to ask for
    observer_.open();
    observer_.waitForDecoded(3);
    receiver_.reset();
    EXPECT_EQ(observer_.sequences(), (std::vector<std::uint64_t>{1, 1, 1}));
    EXPECT_TRUE(observer_.requestThreads().empty());
}

// A keyframe from a hostile host whose sequence set announces a picture of
// 16240 × 16240: each side is allowed, the area is not.
TEST_F(RemoteReceiverTest, AKeyframeBeyondThePictureBoundAsksForAKeyframeAndKeepsTheFormat) {
    EncodedFrame hostile = frame(0);
    for (SharedBytes& set : hostile.parameterSets) {
        if (parameterSetRank(VideoCodec::h264, set.view()) == 7)
            set = testing::sequenceSet(VideoCodec::h264, 16240, 16240);
    }
    receiver_.receive(frame(0));
    receiver_.receive(frame(1));
    receiver_.receive(hostile);
    receiver_.receive(frame(2));
    observer_.waitForDecoded(3);  // after the hostile keyframe
    receiver_.reset();
    EXPECT_EQ(observer_.sequences(), (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(observer_.requestThreads(), std::vector<std::string>{"orvane.receive"});
}

}  // namespace
}  // namespace ov::kit
