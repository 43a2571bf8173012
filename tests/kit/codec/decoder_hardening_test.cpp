#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/codec/video_decoder.hpp"
#include "tests/kit/support/decoder_recorder.hpp"
#include "tests/kit/support/encoded_clip.hpp"
#include "tests/kit/support/frame_edits.hpp"
#include "tests/kit/support/quiet_libav.hpp"
#include "tests/kit/support/sequence_sets.hpp"

namespace ov::kit {
namespace {

using testing::encodeClip;
using testing::h264SetReadTwoWays;
using testing::hidingAfterStartCode;
using testing::sequenceSet;
using testing::SequenceShape;
using testing::withHiddenInFirstUnit;
using testing::withoutSets;
using testing::withSequenceSet;
using testing::withUnitsInFront;
using Recorder = testing::DecoderRecorder;

class DecoderHardeningTest : public ::testing::TestWithParam<VideoCodec> {};

// What a hostile host sends to make the decoder take more memory than any
// picture the viewer shows needs. Each frame is refused before decoding,
// and the format held before it stays: what came before decodes as before.
TEST_P(DecoderHardeningTest, FramesThatWouldTakeTooMuchPictureMemoryAreRefusedBeforeDecoding) {
    const VideoCodec codec = GetParam();
    const bool hevc = codec == VideoCodec::hevc;
    const auto clip = encodeClip(codec, 640, 360, 2);
    const EncodedFrame& key = clip[0].encoded;
    const EncodedFrame& delta = clip[1].encoded;
    const auto set = [codec](const SequenceShape& shape) { return sequenceSet(codec, shape); };
    // Each side within the side bound, cropped to a picture that looks small,
    // and a picture set after it: libavcodec's picture sets keep the sequence
    // set they were read with.
    const SharedBytes hugeCropped = hidingAfterStartCode(
        set({.width = 16240, .height = 16240, .croppedTo16 = true}).view(), key.parameterSets.back());
    // User data with its 16-byte identifier: an SEI unit that libavcodec reads without complaint.
    std::vector<std::uint8_t> seiHeader = hevc ? std::vector<std::uint8_t>{0x4E, 0x01, 0x05, 0x10}
                                               : std::vector<std::uint8_t>{0x06, 0x05, 0x10};
    for (std::uint8_t i = 1; i <= 16; ++i) seiHeader.push_back(static_cast<std::uint8_t>(i * 0x11));
    seiHeader.push_back(0x80);
    const std::vector<std::uint8_t> fillerHeader = hevc ? std::vector<std::uint8_t>{0x4C, 0x01, 0xFF, 0xFF}
                                                        : std::vector<std::uint8_t>{0x0C, 0xFF, 0xFF};
    const auto keyWithSequenceSet = [&](const SharedBytes& sequence) {
        EncodedFrame frame = key;
        frame.parameterSets = withSequenceSet(codec, frame.parameterSets, sequence);
        return frame;
    };
    const auto keyWithPictureSetHiding = [&](const SharedBytes& hidden) {
        EncodedFrame frame = key;
        frame.parameterSets.back() = hidingAfterStartCode(frame.parameterSets.back().view(), hidden);
        return frame;
    };
    struct Case {
        std::string name;
        EncodedFrame frame;
    };
    std::vector<Case> cases = {
        {"a sequence set hidden in an SEI",
         withUnitsInFront(delta, {hidingAfterStartCode(seiHeader, hugeCropped)})},
        {"a sequence set hidden in a picture set", keyWithPictureSetHiding(hugeCropped)},
        {"a sequence set hidden in a filler unit",
         withUnitsInFront(delta, {hidingAfterStartCode(fillerHeader, hugeCropped)})},
        {"a sequence set hidden in a delta frame's unit", withHiddenInFirstUnit(delta, hugeCropped)},
        {"a huge sequence set not cropped", keyWithSequenceSet(set({.width = 16240, .height = 16240}))},
        {"a huge sequence set not cropped, hidden in an SEI",
         withUnitsInFront(
             delta, {hidingAfterStartCode(seiHeader,
                                          hidingAfterStartCode(set({.width = 16240, .height = 16240}).view(),
                                                               key.parameterSets.back()))})},
        {"8192 × 4352 with 16 reference pictures",
         keyWithSequenceSet(set({.width = 8192, .height = 4352, .references = hevc ? 15u : 16u}))},
        {"8192 × 4352 in 4:4:4 at 10 bits",
         keyWithSequenceSet(
             set({.width = 8192, .height = 4352, .profile = 244, .chromaFormat = 3, .bitDepth = 10}))},
        {"4:4:4 at 12 bits with 6 reference pictures",
         keyWithSequenceSet(set({.width = 8192,
                                 .height = 4352,
                                 .profile = 244,
                                 .chromaFormat = 3,
                                 .bitDepth = 12,
                                 .references = hevc ? 5u : 6u}))},
        {"a small picture at 10 bits", keyWithSequenceSet(set({.profile = 110, .bitDepth = 10}))},
        {"a small picture in 4:2:2", keyWithSequenceSet(set({.profile = 122, .chromaFormat = 2}))},
    };
    if (!hevc) {
        for (const std::uint32_t profile : {134u, 135u, 139u, 144u}) {
            cases.push_back({"a cropped huge set under profile " + std::to_string(profile),
                             keyWithSequenceSet(h264SetReadTwoWays(profile))});
            cases.push_back({"a cropped huge set under profile " + std::to_string(profile) + " in a frame",
                             withUnitsInFront(delta, {h264SetReadTwoWays(profile)})});
        }
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        ASSERT_EQ(r.decode(key), std::nullopt);
        EXPECT_EQ(r.decode(c.frame), VideoCodecError::Kind::decode);
        EXPECT_EQ(r.decode(delta), std::nullopt) << "the decoder's state is untouched";
        EXPECT_EQ(r.decode(withoutSets(key)), std::nullopt) << "decoded with the sets held";
        EXPECT_EQ(r.frames.size(), 3u);
        for (const DecodedFrame& frame : r.frames) EXPECT_EQ(frame.pixelBuffer.width(), 640);
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, DecoderHardeningTest, ::testing::Values(VideoCodec::hevc, VideoCodec::h264),
                         [](const auto& info) { return std::string(rawValue(info.param)); });

}  // namespace
}  // namespace ov::kit
