#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "kit/display/remote_receiver.hpp"
#include "tests/kit/support/encoded_clip.hpp"
#include "tests/kit/support/frame_edits.hpp"
#include "tests/kit/support/quiet_libav.hpp"
#include "tests/kit/support/sequence_sets.hpp"

namespace ov::kit {
namespace {

// Frames from a hostile host that would make the viewer's decoder take more
// memory than any picture it shows needs: a sequence set of 16240 × 16240,
// cropped to look small, hidden behind a start code inside an SEI unit, and
// a keyframe in 4:4:4 at 10 bits. Each is refused and asks for a keyframe on
// the receiver's queue, and the format held before stays.
TEST(ReceiverHardening, FramesBeyondThePictureMemoryAskForAKeyframeAndKeepTheFormat) {
    const auto clip = testing::encodeClip(VideoCodec::h264, 320, 180, 4);
    const auto frame = [&](std::size_t i) { return clip[i].encoded; };
    // With a picture set after it: libavcodec's picture sets keep the sequence set they were read with.
    const SharedBytes hidden = testing::hidingAfterStartCode(
        testing::sequenceSet(VideoCodec::h264,
                             testing::SequenceShape{.width = 16240, .height = 16240, .croppedTo16 = true})
            .view(),
        frame(0).parameterSets.back());
    // User data with its 16-byte identifier.
    std::vector<std::uint8_t> sei{0x06, 0x05, 0x10};
    for (std::uint8_t i = 1; i <= 16; ++i) sei.push_back(static_cast<std::uint8_t>(i * 0x11));
    sei.push_back(0x80);
    const EncodedFrame hiddenInSei =
        testing::withUnitsInFront(frame(2), {testing::hidingAfterStartCode(sei, hidden)});
    EncodedFrame fourFourFour = frame(0);
    fourFourFour.parameterSets = testing::withSequenceSet(
        VideoCodec::h264, fourFourFour.parameterSets,
        testing::sequenceSet(
            VideoCodec::h264,
            testing::SequenceShape{
                .width = 320, .height = 180, .profile = 244, .chromaFormat = 3, .bitDepth = 10}));

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::uint64_t> decoded;
    std::vector<std::string> requestThreads;
    RemoteReceiver receiver;
    receiver.setOnDecoded([&](const DecodedFrame& picture) {
        std::lock_guard lock(mutex);
        decoded.push_back(picture.source.sequence);
        changed.notify_all();
    });
    receiver.setOnNeedKeyframe([&] {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::lock_guard lock(mutex);
        requestThreads.emplace_back(name);
        changed.notify_all();
    });
    // One at a time, each picture or request awaited: the queue's bound drops nothing.
    std::size_t sent = 0;
    for (const EncodedFrame& f : {frame(0), frame(1), hiddenInSei, frame(2), fourFourFour, frame(3)}) {
        receiver.receive(f);
        ++sent;
        std::unique_lock lock(mutex);
        // Far longer than a frame of 320 × 180 takes: a frame that gives neither is a failure, not a hang.
        const bool handled = changed.wait_for(lock, std::chrono::seconds(60),
                                              [&] { return decoded.size() + requestThreads.size() == sent; });
        ASSERT_TRUE(handled) << "frame " << sent << " gave neither a picture nor a keyframe request";
    }

    std::lock_guard lock(mutex);
    EXPECT_EQ(decoded, (std::vector<std::uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(requestThreads, (std::vector<std::string>{"orvane.receive", "orvane.receive"}));
}

}  // namespace
}  // namespace ov::kit
