#include "kit/codec/video_decoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "tests/kit/support/decoder_recorder.hpp"
#include "tests/kit/support/encoded_clip.hpp"
#include "tests/kit/support/frame_edits.hpp"
#include "tests/kit/support/luma_psnr.hpp"
#include "tests/kit/support/quiet_libav.hpp"
#include "tests/kit/support/sequence_sets.hpp"
#include "tests/support/heap_in_use.hpp"

namespace ov::kit {
namespace {

using testing::ClipFrame;
using testing::encodeClip;
using testing::lumaPsnr;
using testing::sequenceSet;
using testing::withoutSets;
using testing::withSequenceSet;
using testing::withUnitsInFront;

using Recorder = testing::DecoderRecorder;

EncodedFrame withData(EncodedFrame frame, std::vector<std::uint8_t> data) {
    frame.data = SharedBytes(std::move(data));
    return frame;
}

std::vector<std::uint8_t> bytesOf(const SharedBytes& bytes) {
    return {bytes.view().begin(), bytes.view().end()};
}

void putLength(std::vector<std::uint8_t>& data, std::size_t at, std::uint32_t length) {
    data[at] = static_cast<std::uint8_t>(length >> 24);
    data[at + 1] = static_cast<std::uint8_t>(length >> 16);
    data[at + 2] = static_cast<std::uint8_t>(length >> 8);
    data[at + 3] = static_cast<std::uint8_t>(length);
}

std::uint32_t firstLength(const std::vector<std::uint8_t>& data) {
    return (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) | (std::uint32_t{data[2]} << 8) |
           data[3];
}

class VideoDecoderTest : public ::testing::TestWithParam<VideoCodec> {};

TEST_P(VideoDecoderTest, RoundTripAt1080pKeepsThePictureAbove35dB) {
    const auto clip = encodeClip(GetParam(), 1920, 1080, 12);
    Recorder r;
    for (const ClipFrame& f : clip) {
        ASSERT_EQ(r.decode(f.encoded), std::nullopt) << "frame " << f.encoded.sequence;
    }
    ASSERT_EQ(r.frames.size(), clip.size());
    for (std::size_t i = 0; i < clip.size(); ++i) {
        const DecodedFrame& d = r.frames[i];
        const EncodedFrame& sent = clip[i].encoded;
        EXPECT_EQ(d.source.sequence, sent.sequence);
        EXPECT_EQ(d.source.data, sent.data);
        EXPECT_EQ(d.source.captureTime, sent.captureTime);
        EXPECT_GE(d.decodedTime, sent.encodedTime);
        ASSERT_EQ(d.pixelBuffer.width(), 1920);
        ASSERT_EQ(d.pixelBuffer.height(), 1080);
        EXPECT_GE(lumaPsnr(clip[i].captured.pixelBuffer, d.pixelBuffer), 35.0) << "frame " << i;
    }
}

TEST_P(VideoDecoderTest, RefusesFramesUntilAKeyframeWithParameterSets) {
    const auto clip = encodeClip(GetParam(), 640, 360, 3);
    EncodedFrame keyWithoutSets = clip[0].encoded;
    keyWithoutSets.parameterSets.clear();

    Recorder r;
    EXPECT_EQ(r.decode(clip[1].encoded), VideoCodecError::Kind::waitingForKeyframe);
    EXPECT_EQ(r.decode(keyWithoutSets), VideoCodecError::Kind::waitingForKeyframe);
    EXPECT_TRUE(r.frames.empty());

    EXPECT_EQ(r.decode(clip[0].encoded), std::nullopt);
    EXPECT_EQ(r.decode(clip[1].encoded), std::nullopt);
    EXPECT_EQ(r.frames.size(), 2u);

    r.decoder.invalidate();
    EXPECT_EQ(r.decode(clip[2].encoded), VideoCodecError::Kind::waitingForKeyframe);
    EXPECT_EQ(r.decode(clip[0].encoded), std::nullopt);
    ASSERT_EQ(r.frames.size(), 3u);
    EXPECT_EQ(r.frames.back().source.sequence, 1u);
}

TEST_P(VideoDecoderTest, MalformedLengthsAreDecodeErrorsAndKeepTheSession) {
    const auto clip = encodeClip(GetParam(), 640, 360, 2);
    const std::vector<std::uint8_t> good = bytesOf(clip[1].encoded.data);
    ASSERT_GT(good.size(), 8u);
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"length one past the end", [](auto& d) { putLength(d, 0, firstLength(d) + 1); }},
        {"largest length", [](auto& d) { putLength(d, 0, 0xFFFFFFFF); }},
        {"zero length", [](auto& d) { putLength(d, 0, 0); }},
        {"length cut short", [](auto& d) { d.resize(firstLength(d) + 4 + 3); }},
        {"bytes after the last unit", [](auto& d) { d.push_back(0x26); }},
        {"only a length", [](auto& d) { d.resize(4); }},
        {"no data", [](auto& d) { d.clear(); }},
    };

    Recorder r;
    ASSERT_EQ(r.decode(clip[0].encoded), std::nullopt);
    for (const Case& c : cases) {
        std::vector<std::uint8_t> data = good;
        c.damage(data);
        // Exactly as long as its bytes, so that a read past the end shows in the sanitizer build.
        data.shrink_to_fit();
        EXPECT_EQ(r.decode(withData(clip[1].encoded, std::move(data))), VideoCodecError::Kind::decode)
            << c.name;
    }
    EXPECT_EQ(r.frames.size(), 1u);
    EXPECT_EQ(r.decode(clip[1].encoded), std::nullopt) << "the session is kept";
    ASSERT_EQ(r.frames.size(), 2u);
    EXPECT_GE(lumaPsnr(clip[1].captured.pixelBuffer, r.frames[1].pixelBuffer), 35.0);
}

TEST_P(VideoDecoderTest, UnusableParameterSetsLeaveTheHeldSessionInPlace) {
    const VideoCodec codec = GetParam();
    const VideoCodec other = codec == VideoCodec::hevc ? VideoCodec::h264 : VideoCodec::hevc;
    const auto clip = encodeClip(codec, 640, 360, 2);
    const auto otherClip = encodeClip(other, 640, 360, 1);
    const std::vector<SharedBytes>& sets = clip[0].encoded.parameterSets;
    const auto firstUnit = [&] { return SharedBytes(clip[0].encoded.data.view().subspan(4, 8)); };
    // The picture set's own header, then an id of more than 32 bits.
    std::vector<std::uint8_t> badPictureSet(sets.back().view().begin(),
                                            sets.back().view().begin() + (codec == VideoCodec::hevc ? 2 : 1));
    badPictureSet.insert(badPictureSet.end(), {0, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0x80});
    std::vector<SharedBytes> refusedPictureSet = sets;
    refusedPictureSet.back() = SharedBytes(badPictureSet);
    const std::uint32_t sequenceIdOutOfRange = codec == VideoCodec::hevc ? 16 : 32;
    // Sets of values our encoders never write are refused before the decoder reads them.
    struct Case {
        const char* name;
        std::vector<SharedBytes> sets;
        VideoCodecError::Kind refusal = VideoCodecError::Kind::formatDescription;
    };
    const Case cases[] = {
        {"no picture parameter set", {sets.begin(), sets.end() - 1}},
        {"a picture in place of a set", {firstUnit(), sets.back()}},
        {"an empty set", {sets.front(), SharedBytes(), sets.back()}},
        {"the other codec's sets", otherClip[0].encoded.parameterSets},
        {"a picture set the decoder refuses", refusedPictureSet, VideoCodecError::Kind::decode},
        {"a sequence set the decoder refuses",
         withSequenceSet(codec, sets, sequenceSet(codec, 640, 360, sequenceIdOutOfRange)),
         VideoCodecError::Kind::decode},
    };

    Recorder r;
    ASSERT_EQ(r.decode(clip[0].encoded), std::nullopt);
    for (const Case& c : cases) {
        EncodedFrame key = clip[0].encoded;
        key.parameterSets = c.sets;
        EXPECT_EQ(r.decode(key), c.refusal) << c.name;
    }
    EXPECT_EQ(r.decode(clip[1].encoded), std::nullopt);
    EXPECT_EQ(r.decode(withoutSets(clip[0].encoded)), std::nullopt) << "decoded with the sets held";
    EXPECT_EQ(r.frames.size(), 3u);
}

// The peer's sets decide how much the decoder allocates: a picture wider,
// taller or larger than any display is refused before that, and the held
// format stays.
TEST_P(VideoDecoderTest, PicturesBeyondTheBoundsAreDecodeErrorsAndKeepTheFormat) {
    const VideoCodec codec = GetParam();
    const auto clip = encodeClip(codec, 640, 360, 2);
    const std::uint32_t beyond = VideoDecoder::kMaxPictureSide + 16;
    struct Case {
        const char* name;
        std::uint32_t width;
        std::uint32_t height;
    };
    const Case cases[] = {
        {"too wide", beyond, 64},
        {"too tall", 64, beyond},
        {"each side allowed, the area far beyond", 16240, 16240},
        {"a row of blocks beyond the area", 8192, 4352 + 16},
        {"far too large both ways", 1u << 30, 1u << 30},
    };

    Recorder r;
    ASSERT_EQ(r.decode(clip[0].encoded), std::nullopt);
    for (const Case& c : cases) {
        EncodedFrame key = clip[0].encoded;
        key.parameterSets = withSequenceSet(codec, key.parameterSets, sequenceSet(codec, c.width, c.height));
        EXPECT_EQ(r.decode(key), VideoCodecError::Kind::decode) << c.name;
    }
    EXPECT_EQ(r.decode(withoutSets(clip[0].encoded)), std::nullopt) << "decoded with the sets held";
    EXPECT_EQ(r.decode(clip[1].encoded), std::nullopt);
    ASSERT_EQ(r.frames.size(), 3u);
    EXPECT_EQ(r.frames.back().pixelBuffer.width(), 640);
}

// The frame form lets a frame carry parameter sets among its own units,
// which our hosts never do (libavcodec would keep each of them by its id):
// they are refused there, our own sets too, and the held format stays.
TEST_P(VideoDecoderTest, ParameterSetsAmongAFramesUnitsAreRefused) {
    const VideoCodec codec = GetParam();
    const auto clip = encodeClip(codec, 640, 360, 2);
    const std::vector<SharedBytes>& sets = clip[0].encoded.parameterSets;
    struct Case {
        const char* name;
        EncodedFrame frame;
    };
    const Case cases[] = {
        {"a keyframe's sets given and carried", withUnitsInFront(clip[0].encoded, sets)},
        {"a keyframe's sets only carried", withUnitsInFront(withoutSets(clip[0].encoded), sets)},
        {"a delta frame carrying the sets", withUnitsInFront(clip[1].encoded, sets)},
        {"a delta frame carrying a picture set", withUnitsInFront(clip[1].encoded, {sets.back()})},
        {"a delta frame carrying a huge sequence set",
         withUnitsInFront(clip[1].encoded, {sequenceSet(codec, 16240, 16240)})},
    };

    Recorder r;
    ASSERT_EQ(r.decode(clip[0].encoded), std::nullopt);
    for (const Case& c : cases) EXPECT_EQ(r.decode(c.frame), VideoCodecError::Kind::decode) << c.name;
    EXPECT_EQ(r.decode(clip[1].encoded), std::nullopt) << "the held format stays";
    ASSERT_EQ(r.frames.size(), 2u);
    EXPECT_GE(lumaPsnr(clip[1].captured.pixelBuffer, r.frames[1].pixelBuffer), 35.0);
}

TEST_P(VideoDecoderTest, DamagedPictureIsADecodeError) {
    const auto clip = encodeClip(GetParam(), 640, 360, 1);
    std::vector<std::uint8_t> data = bytesOf(clip[0].encoded.data);
    // Past each unit's length and header, the slice data is replaced by a pattern no encoder writes.
    for (std::size_t i = 12; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 151 + 17);
    for (std::size_t at = 0; at + 4 <= data.size();) {
        const std::size_t length = firstLength({data.begin() + static_cast<std::ptrdiff_t>(at), data.end()});
        if (length == 0 || at + 4 + length > data.size()) {
            putLength(data, at, static_cast<std::uint32_t>(data.size() - at - 4));
            break;
        }
        at += 4 + length;
    }

    Recorder r;
    EXPECT_EQ(r.decode(withData(clip[0].encoded, std::move(data))), VideoCodecError::Kind::decode);
    EXPECT_TRUE(r.frames.empty());
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoDecoderTest, ::testing::Values(VideoCodec::hevc, VideoCodec::h264),
                         [](const auto& info) { return std::string(rawValue(info.param)); });

// libavcodec's H.264 decoder keeps the picture it refers to until a
// keyframe's picture has memory; here the viewer holds the rest of the
// picture memory, and a keyframe finds none. The session is started afresh,
// its picture let go, and the next keyframe shows.
TEST(VideoDecoder, AKeyframeThatFindsNoPictureMemoryLetsTheNextOneShow) {
    const auto clip = encodeClip(VideoCodec::h264, 640, 360, 12);
    Recorder r(6 * PictureMemory::pictureBytes(640, 368));
    std::size_t decoded = 0;
    while (decoded < clip.size() && r.decode(clip[decoded].encoded) == std::nullopt) ++decoded;
    ASSERT_LT(decoded, clip.size()) << "the viewer's pictures fill the picture memory";
    ASSERT_EQ(r.frames.size(), decoded);
    // The session's reference, let go by the viewer and still held by the session.
    r.frames.pop_back();
    EXPECT_EQ(r.decode(clip[0].encoded), VideoCodecError::Kind::decode) << "no picture memory";
    EXPECT_EQ(r.decode(clip[0].encoded), std::nullopt) << "a fresh session has room";
    ASSERT_EQ(r.frames.size(), decoded);
    EXPECT_GE(lumaPsnr(clip[0].captured.pixelBuffer, r.frames.back().pixelBuffer), 35.0);
}

// A peer's H.264 sequence set that does not bound the reordering would
// leave libavcodec to guess it from the frames: frames out of order would
// make it hold every picture back by one for the rest of its session, our
// keyframes' too. Such a set is refused; under ours, which bounds it to
// none, frames out of order leave nothing held back, and our next keyframe
// and the frames after it show each at its own call.
TEST(VideoDecoder, FramesOutOfOrderLeaveNoPictureHeldBack) {
    const auto clip = encodeClip(VideoCodec::h264, 256, 144, 4);
    testing::SequenceShape unbounded;
    unbounded.width = 256;
    unbounded.height = 144;
    unbounded.references = 0;
    EncodedFrame peerKeyframe = clip[0].encoded;
    peerKeyframe.parameterSets = withSequenceSet(VideoCodec::h264, peerKeyframe.parameterSets,
                                                 sequenceSet(VideoCodec::h264, unbounded));
    struct Case {
        const char* name;
        std::vector<std::size_t> deltaFrames;  // of the clip, after its keyframe
    };
    const Case cases[] = {
        {"in order", {1, 2, 3}},
        {"a frame left out", {2}},
        {"frames sent again", {1, 2, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        EXPECT_EQ(r.decode(peerKeyframe), VideoCodecError::Kind::decode) << "reordering not bounded";
        ASSERT_EQ(r.decode(clip[0].encoded), std::nullopt);
        for (const std::size_t i : c.deltaFrames) r.decode(clip[i].encoded);
        for (const ClipFrame& f : clip) {
            const std::size_t before = r.frames.size();
            EXPECT_EQ(r.decode(f.encoded), std::nullopt) << "frame " << f.encoded.sequence;
            ASSERT_EQ(r.frames.size(), before + 1) << "frame " << f.encoded.sequence;
            EXPECT_EQ(r.frames.back().source.sequence, f.encoded.sequence);
            EXPECT_GE(lumaPsnr(f.captured.pixelBuffer, r.frames.back().pixelBuffer), 35.0);
        }
    }
}

TEST(VideoDecoder, KeyframesChangeTheSizeAndTheCodecInOneDecoder) {
    const auto big = encodeClip(VideoCodec::hevc, 1280, 720, 1);
    const auto small = encodeClip(VideoCodec::hevc, 640, 360, 2);
    const auto otherCodec = encodeClip(VideoCodec::h264, 320, 180, 2);

    Recorder r;
    for (const auto* clip : {&big, &small, &otherCodec}) {
        for (const ClipFrame& f : *clip) {
            EXPECT_EQ(r.decode(f.encoded), std::nullopt);
            ASSERT_FALSE(r.frames.empty());
            EXPECT_EQ(r.frames.back().pixelBuffer.width(), f.encoded.width);
            EXPECT_EQ(r.frames.back().pixelBuffer.height(), f.encoded.height);
            EXPECT_GE(lumaPsnr(f.captured.pixelBuffer, r.frames.back().pixelBuffer), 35.0);
        }
    }
    EXPECT_EQ(r.frames.size(), 5u);
    // A delta frame of the first codec does not belong to the new session.
    EXPECT_EQ(r.decode(small[1].encoded), VideoCodecError::Kind::decode);
}

// libavcodec's H.264 decoder gives no picture for a delta frame sent again
// after a later one, and no error either: the frame's record waits for a
// picture, without the frame's bytes, which go when their sender lets go of
// them.
TEST(VideoDecoder, AFrameThatGivesNoPictureIsNotKeptWithItsBytes) {
    const auto clip = encodeClip(VideoCodec::h264, 640, 360, 3);
    constexpr std::size_t kTailBytes = std::size_t{8} << 20;
    const auto sentAgainWithATail = [&] {
        // Bytes after its last slice's data, which libavcodec does not read.
        std::vector<std::uint8_t> data = bytesOf(clip[1].encoded.data);
        std::size_t last = 0;
        for (std::size_t at = 0; at < data.size();
             at += 4 + firstLength({data.begin() + static_cast<std::ptrdiff_t>(at), data.end()})) {
            last = at;
        }
        data.resize(data.size() + kTailBytes, 0x55);
        data.push_back(0x80);
        putLength(data, last, static_cast<std::uint32_t>(data.size() - last - 4));
        return withData(clip[1].encoded, std::move(data));
    };
    Recorder r;
    for (const ClipFrame& f : clip) ASSERT_EQ(r.decode(f.encoded), std::nullopt);
    // libavcodec keeps room for the largest frame it has read.
    EXPECT_EQ(r.decode(sentAgainWithATail()), std::nullopt);
    const std::uint64_t before = ov::testing::heap_in_use();
    EXPECT_EQ(r.decode(sentAgainWithATail()), std::nullopt);
    const std::uint64_t after = ov::testing::heap_in_use();
    EXPECT_LE(after, before + kTailBytes / 8) << "the heap grew by " << after - std::min(after, before);
    EXPECT_EQ(r.frames.size(), clip.size()) << "no picture for the frames sent again";
    EXPECT_EQ(r.decode(clip[0].encoded), std::nullopt);
    EXPECT_EQ(r.frames.size(), clip.size() + 1);
}

}  // namespace
}  // namespace ov::kit
