// What a host can make the viewer's decoder do by changing codecs, or by
// making it start a fresh session, as often as it likes: each new session
// costs a decoder's start and its slice threads.
#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <functional>

#include "kit/codec/video_decoder.hpp"
#include "tests/kit/support/decoder_recorder.hpp"
#include "tests/kit/support/encoded_clip.hpp"
#include "tests/kit/support/frame_edits.hpp"
#include "tests/kit/support/quiet_libav.hpp"
#include "tests/kit/support/sequence_sets.hpp"

namespace ov::kit {
namespace {

using testing::ClipFrame;
using testing::encodeClip;
using Recorder = testing::DecoderRecorder;
using std::chrono::milliseconds;

// A clock the test moves by hand.
struct ManualClock {
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};

    VideoDecoder::Clock reader() {
        return [this] { return now; };
    }
};

// Our hosts keep one codec for a whole session, so a change of codec comes
// only from another host's stream. The first change after a quiet interval
// shows at once; until the interval since it has passed, a keyframe of the
// other codec is refused (a decode error: the owner asks for another
// keyframe), and the first one after it shows at once.
TEST(DecoderSessionRate, AKeyframeOfAnotherCodecMakesANewSessionAtMostOncePerInterval) {
    const auto h264 = encodeClip(VideoCodec::h264, 320, 180, 2);
    const auto hevc = encodeClip(VideoCodec::hevc, 320, 180, 2);
    ManualClock clock;
    Recorder r(VideoDecoder::kPictureMemory, clock.reader());
    const auto shows = [&](const EncodedFrame& frame) {
        const std::size_t before = r.frames.size();
        return r.decode(frame) == std::nullopt && r.frames.size() == before + 1 &&
               r.frames.back().source.codec == frame.codec;
    };

    EXPECT_TRUE(shows(h264[0].encoded));
    EXPECT_TRUE(shows(hevc[0].encoded)) << "the first change shows at once";
    EXPECT_TRUE(shows(hevc[1].encoded));
    clock.now += milliseconds(500);
    EXPECT_EQ(r.decode(h264[0].encoded), VideoCodecError::Kind::decode) << "a change within the interval";
    EXPECT_TRUE(shows(hevc[0].encoded)) << "the held session stays";
    clock.now += VideoDecoder::kSessionReplacementInterval - milliseconds(501);
    EXPECT_EQ(r.decode(h264[0].encoded), VideoCodecError::Kind::decode) << "just before the interval's end";
    clock.now += milliseconds(1);
    EXPECT_TRUE(shows(h264[0].encoded)) << "the first keyframe after the interval";
    EXPECT_TRUE(shows(h264[1].encoded));
    clock.now += VideoDecoder::kSessionReplacementInterval * 5;
    EXPECT_TRUE(shows(hevc[0].encoded)) << "a change after a quiet while";

    // A session made afresh by the owner is none made in place of another.
    r.decoder.invalidate();
    EXPECT_TRUE(shows(h264[0].encoded));
    EXPECT_TRUE(shows(hevc[0].encoded));
}

// A keyframe that finds no picture memory lets its session go, and the
// next keyframe makes a fresh one, within the same bound: here a change of
// codec has just made one. Until then every frame is refused, and the first
// keyframe after the interval shows at once.
TEST(DecoderSessionRate, AFreshSessionAfterOneLetGoIsMadeAtMostOncePerInterval) {
    const auto hevc = encodeClip(VideoCodec::hevc, 640, 360, 1);
    const auto clip = encodeClip(VideoCodec::h264, 640, 360, 12);
    ManualClock clock;
    Recorder r(6 * PictureMemory::pictureBytes(640, 368), clock.reader());
    ASSERT_EQ(r.decode(hevc[0].encoded), std::nullopt);
    r.frames.clear();
    std::size_t decoded = 0;
    while (decoded < clip.size() && r.decode(clip[decoded].encoded) == std::nullopt) ++decoded;
    ASSERT_LT(decoded, clip.size()) << "the viewer's pictures fill the picture memory";
    // The session's reference, let go by the viewer and still held by the session.
    r.frames.pop_back();
    EXPECT_EQ(r.decode(clip[0].encoded), VideoCodecError::Kind::decode) << "no picture memory";

    clock.now += VideoDecoder::kSessionReplacementInterval - milliseconds(1);
    EXPECT_EQ(r.decode(clip[0].encoded), VideoCodecError::Kind::decode) << "within the interval";
    EXPECT_EQ(r.decode(clip[1].encoded), VideoCodecError::Kind::decode) << "a delta frame, no session";
    clock.now += milliseconds(1);
    const std::size_t before = r.frames.size();
    EXPECT_EQ(r.decode(clip[0].encoded), std::nullopt) << "the first keyframe after the interval";
    ASSERT_EQ(r.frames.size(), before + 1);
    EXPECT_EQ(r.frames.back().source.sequence, clip[0].encoded.sequence);
}

// CPU time of the whole process (the decoders' slice threads included), in milliseconds.
double processCpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double cpuOf(int rounds, const std::function<void()>& round) {
    const double start = processCpuMilliseconds();
    for (int i = 0; i < rounds; ++i) round();
    return processCpuMilliseconds() - start;
}

constexpr int kRounds = 60;
// Generous: each loop costs about what its frames in order cost once new
// sessions are bounded, and many times that when they are not.
constexpr double kMostTimesInOrder = 3.0;

// A keyframe whose H.264 sequence set bounds no reordering, then a frame
// out of order, again and again: the decoder would hold pictures back and
// needs a fresh session. The loop costs no more than a few times our own
// keyframe and delta frame in order.
TEST(DecoderSessionRate, KeyframesThatNeedAFreshSessionCostAboutWhatFramesInOrderCost) {
    const auto clip = encodeClip(VideoCodec::h264, 256, 144, 3);
    testing::SequenceShape unbounded{.width = 256, .height = 144, .references = 0};
    EncodedFrame peerKeyframe = clip[0].encoded;
    peerKeyframe.parameterSets = testing::withSequenceSet(VideoCodec::h264, peerKeyframe.parameterSets,
                                                          testing::sequenceSet(VideoCodec::h264, unbounded));
    Recorder inOrder;
    Recorder outOfOrder;
    const double inOrderCpu = cpuOf(kRounds, [&] {
        inOrder.decode(clip[0].encoded);
        inOrder.decode(clip[1].encoded);
        inOrder.frames.clear();
    });
    const double outOfOrderCpu = cpuOf(kRounds, [&] {
        outOfOrder.decode(peerKeyframe);
        outOfOrder.decode(clip[2].encoded);
        outOfOrder.frames.clear();
    });
    EXPECT_EQ(inOrder.decode(clip[0].encoded), std::nullopt);
    EXPECT_LE(outOfOrderCpu, kMostTimesInOrder * inOrderCpu)
        << "out of order " << outOfOrderCpu / kRounds << " ms a round, in order " << inOrderCpu / kRounds;
}

// Keyframes of the two codecs in turn cost no more than a few times the
// same keyframes each in a decoder of its own codec.
TEST(DecoderSessionRate, KeyframesOfTwoCodecsInTurnCostAboutWhatTheyCostApart) {
    const auto h264 = encodeClip(VideoCodec::h264, 640, 360, 1);
    const auto hevc = encodeClip(VideoCodec::hevc, 640, 360, 1);
    Recorder h264Only;
    Recorder hevcOnly;
    Recorder inTurn;
    const double apartCpu = cpuOf(kRounds, [&] {
        h264Only.decode(h264[0].encoded);
        hevcOnly.decode(hevc[0].encoded);
        h264Only.frames.clear();
        hevcOnly.frames.clear();
    });
    const double inTurnCpu = cpuOf(kRounds, [&] {
        inTurn.decode(h264[0].encoded);
        inTurn.decode(hevc[0].encoded);
        inTurn.frames.clear();
    });
    EXPECT_LE(inTurnCpu, kMostTimesInOrder * apartCpu)
        << "in turn " << inTurnCpu / kRounds << " ms a round, apart " << apartCpu / kRounds;
}

}  // namespace
}  // namespace ov::kit
