#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "kit/codec/frame_shape.hpp"
#include "kit/codec/frame_unpacking.hpp"
#include "kit/codec/video_decoder.hpp"
#include "tests/kit/support/decoder_recorder.hpp"
#include "tests/kit/support/encoded_clip.hpp"
#include "tests/kit/support/frame_edits.hpp"
#include "tests/kit/support/quiet_libav.hpp"
#include "tests/kit/support/sequence_sets.hpp"
#include "tests/support/heap_in_use.hpp"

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

// A unit of `header` then `fill` repeated to `size` bytes, ending in a stop bit.
// A frame the decoder is to refuse, and what makes it so.
struct RefusedFrame {
    std::string name;
    EncodedFrame frame;
};

// Each frame, sent after our keyframe, is a decode error, and our keyframe
// sent again decodes: only the keyframes' pictures come out.
void expectEachRefusedBetweenOurKeyframes(const EncodedFrame& key, const std::vector<RefusedFrame>& cases) {
    for (const RefusedFrame& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        ASSERT_EQ(r.decode(key), std::nullopt);
        EXPECT_EQ(r.decode(c.frame), VideoCodecError::Kind::decode);
        EXPECT_EQ(r.decode(key), std::nullopt) << "an ordinary keyframe decodes";
        EXPECT_EQ(r.frames.size(), 2u) << "the keyframes' pictures and nothing else";
    }
}

SharedBytes unitOf(std::vector<std::uint8_t> header, std::vector<std::uint8_t> fill, std::size_t size) {
    while (header.size() + fill.size() < size) header.insert(header.end(), fill.begin(), fill.end());
    header.push_back(0x80);
    return SharedBytes(std::move(header));
}

// Frames of a shape our hosts never send, each costing libavcodec memory
// its bytes do not show, and sequence sets that let it hold pictures back.
// Each is refused before libavcodec sees it, with a decode error (one
// keyframe request), and the next ordinary keyframe decodes.
TEST_P(DecoderHardeningTest, FramesOfAShapeOurHostsNeverSendAreRefusedAndTheNextKeyframeDecodes) {
    const VideoCodec codec = GetParam();
    const bool hevc = codec == VideoCodec::hevc;
    const auto clip = encodeClip(codec, 640, 360, 2);
    const EncodedFrame& key = clip[0].encoded;
    const EncodedFrame& delta = clip[1].encoded;
    const std::vector<std::uint8_t> fillerHeader =
        hevc ? std::vector<std::uint8_t>{0x4C, 0x01} : std::vector<std::uint8_t>{0x0C};
    const std::vector<std::uint8_t> sliceHeader =
        hevc ? std::vector<std::uint8_t>{0x02, 0x01} : std::vector<std::uint8_t>{0x41};
    // User data unregistered, its size in the payload header, then its identifier.
    const auto sei = [hevc](std::size_t payload) {
        std::vector<std::uint8_t> header =
            hevc ? std::vector<std::uint8_t>{0x4E, 0x01, 0x05} : std::vector<std::uint8_t>{0x06, 0x05};
        for (std::size_t left = payload; true; left -= 255) {
            header.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(left, 255)));
            if (left < 255) break;
        }
        for (std::uint8_t i = 1; i <= 16; ++i) header.push_back(static_cast<std::uint8_t>(i * 0x11));
        return unitOf(header, {0x55}, header.size() - 16 + payload + 1);
    };
    const auto repeated = [](const SharedBytes& unit, std::size_t count) {
        return std::vector<SharedBytes>(count, unit);
    };
    const auto frameUnits = [&](const EncodedFrame& frame) {
        std::vector<SharedBytes> units;
        for (const auto unit : lengthPrefixedUnits(frame.data.view())) units.emplace_back(unit);
        return units;
    };
    const auto onlyUnits = [&](const std::vector<SharedBytes>& units) {
        EncodedFrame frame = delta;
        frame.data = SharedBytes();
        return withUnitsInFront(frame, units);
    };
    const auto keyWith = [&](const SequenceShape& shape) {
        EncodedFrame frame = key;
        frame.parameterSets = withSequenceSet(codec, frame.parameterSets, sequenceSet(codec, shape));
        return frame;
    };
    std::vector<SharedBytes> tooManySlices;
    while (tooManySlices.size() <= FrameShape::kMaxSlices) {
        for (const SharedBytes& slice : frameUnits(delta)) tooManySlices.push_back(slice);
    }
    // Escapes a third of its bytes, as long as it takes to pass the allowance.
    const std::size_t escapeRun = 3 * (FrameShape::kEscapeAllowance + 8192);
    const std::vector<RefusedFrame> cases = {
        {"a unit more than the bound, fillers before the slices",
         withUnitsInFront(delta, repeated(unitOf(fillerHeader, {0xFF}, 2), FrameShape::kMaxUnits))},
        {"more slices than the bound", onlyUnits(tooManySlices)},
        {"an SEI and no slice", onlyUnits({sei(64)})},
        {"fillers and no slice", onlyUnits(repeated(unitOf(fillerHeader, {0xFF}, 2), 4))},
        {"an SEI beyond the size bound", withUnitsInFront(delta, {sei(FrameShape::kMaxNonSliceBytes)})},
        {"a filler beyond the size bound",
         withUnitsInFront(delta, {unitOf(fillerHeader, {0xFF}, FrameShape::kMaxNonSliceBytes + 1)})},
        {"a slice of escapes", onlyUnits({unitOf(sliceHeader, {0, 0, 3}, escapeRun)})},
        {"a slice of escapes after the frame's own",
         withUnitsInFront(delta, {unitOf(sliceHeader, {0, 0, 3}, escapeRun)})},
        {"a keyframe whose sequence set reorders 16 pictures",
         keyWith({.width = 640, .height = 368, .references = 16, .reorder = 16})},
        {"a keyframe whose sequence set reorders 1 picture",
         keyWith({.width = 640, .height = 368, .references = 1, .reorder = 1})},
        {"a sequence set that reorders among a delta frame's units",
         withUnitsInFront(
             delta, {sequenceSet(codec, {.width = 640, .height = 368, .references = 4, .reorder = 4})})},
        {hevc ? "a keyframe whose sequence set allows a latency increase"
              : "a keyframe whose sequence set buffers more pictures than its references",
         keyWith(hevc ? SequenceShape{.width = 640, .height = 368, .latencyIncreasePlus1 = 2}
                      : SequenceShape{.width = 640, .height = 368, .references = 1, .decodeBuffering = 2})},
    };

    expectEachRefusedBetweenOurKeyframes(key, cases);
}

using Bytes = std::vector<std::uint8_t>;

// A number in an SEI message's header: 255 for every full 255, then the rest.
void putSeiNumber(Bytes& out, std::size_t value) {
    for (; value >= 255; value -= 255) out.push_back(0xFF);
    out.push_back(static_cast<std::uint8_t>(value));
}

// An SEI unit of one message (a suffix SEI for HEVC when `suffix`).
SharedBytes seiUnit(VideoCodec codec, std::size_t payloadType, const Bytes& payload, bool suffix = false) {
    Bytes unit = codec == VideoCodec::hevc ? Bytes{static_cast<std::uint8_t>(suffix ? 0x50 : 0x4E), 0x01}
                                           : Bytes{0x06};
    putSeiNumber(unit, payloadType);
    putSeiNumber(unit, payload.size());
    unit.insert(unit.end(), payload.begin(), payload.end());
    unit.push_back(0x80);
    return SharedBytes(std::move(unit));
}

// A unit of `type` (nal_ref_idc 0 for H.264) and `body`.
SharedBytes unitOfType(VideoCodec codec, int type, const Bytes& body) {
    Bytes unit = codec == VideoCodec::hevc ? Bytes{static_cast<std::uint8_t>(type << 1), 0x01}
                                           : Bytes{static_cast<std::uint8_t>(type)};
    unit.insert(unit.end(), body.begin(), body.end());
    return SharedBytes(std::move(unit));
}

// Frames of 8 units of a kind our hosts never send and a slice libavcodec
// refuses, as a hostile host may send them for as long as it likes: each is
// refused before libavcodec sees it (libavcodec keeps the user data of SEI,
// and more, until a picture starts, and none does), the heap in use stays
// as it was, and the next ordinary keyframe shows.
TEST_P(DecoderHardeningTest, UnitsOfKindsOurHostsNeverSendAreRefusedFrameAfterFrame) {
    const VideoCodec codec = GetParam();
    const bool hevc = codec == VideoCodec::hevc;
    const auto clip = encodeClip(codec, 640, 360, 1);
    const EncodedFrame& key = clip[0].encoded;
    Bytes userData;
    for (std::uint8_t i = 1; i <= 16; ++i) userData.push_back(static_cast<std::uint8_t>(i * 0x11));
    userData.resize(1024, 0x55);
    // ATSC captions in ITU-T T.35 user data: one caption pair.
    const Bytes captions{0xB5, 0x00, 0x31, 0x47, 0x41, 0x39, 0x34, 0x03, 0xC1, 0xFF, 0xFC, 0x94, 0x2C, 0xFF};
    const Bytes masteringDisplay(24, 0x33);
    const Bytes contentLight{0x03, 0xE8, 0x01, 0x90};
    const Bytes body{0x88, 0x84, 0x21, 0x80};
    struct Case {
        std::string name;
        SharedBytes unit;
    };
    std::vector<Case> cases = {
        {"SEI user data unregistered", seiUnit(codec, 5, userData)},
        {"SEI user data registered (captions)", seiUnit(codec, 4, captions)},
        {"SEI buffering period", seiUnit(codec, 0, {0x80, 0x84})},
        {"SEI picture timing", seiUnit(codec, 1, {0x12, 0x34})},
        {"SEI recovery point", seiUnit(codec, 6, {0x84})},
        {"SEI mastering display", seiUnit(codec, 137, masteringDisplay)},
        {"SEI content light level", seiUnit(codec, 144, contentLight)},
        {"SEI of a payload type beyond 255", seiUnit(codec, 300, userData)},
        {"filler", unitOfType(codec, hevc ? 38 : 12, {0xFF, 0xFF, 0xFF, 0x80})},
        {"access unit delimiter",
         unitOfType(codec, hevc ? 35 : 9, {hevc ? std::uint8_t{0x50} : std::uint8_t{0xF0}})},
        {"end of sequence", unitOfType(codec, hevc ? 36 : 10, {})},
        {"end of stream", unitOfType(codec, hevc ? 37 : 11, {})},
    };
    // Reserved and unspecified types, and the kinds of unit that extend the codec.
    const std::vector<int> otherTypes =
        hevc ? std::vector{10, 12, 15, 22, 23, 24, 31, 41, 44, 47, 48, 55, 63}
             : std::vector{0, 2, 3, 4, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 31};
    for (const int type : otherTypes) {
        cases.push_back({"a unit of type " + std::to_string(type), unitOfType(codec, type, body)});
    }
    if (hevc) {
        cases.push_back({"suffix SEI user data unregistered", seiUnit(codec, 5, userData, true)});
        cases.push_back({"suffix SEI picture hash", seiUnit(codec, 132, Bytes(17, 0x42), true)});
        cases.push_back({"SEI active parameter sets", seiUnit(codec, 129, {0x0C})});
    }
    // A slice libavcodec refuses: no picture starts.
    EncodedFrame refused = withoutSets(key);
    refused.isKeyframe = false;
    refused.data = SharedBytes();
    refused =
        withUnitsInFront(refused, {unitOfType(codec, hevc ? 1 : 0x41, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80})});
    constexpr int kFrames = 1000;
    // What one frame's units would leave behind, in a thousand frames, is
    // far more than this.
    constexpr std::uint64_t kFlat = 256 << 10;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        ASSERT_EQ(r.decode(key), std::nullopt);
        const EncodedFrame frame = withUnitsInFront(refused, std::vector<SharedBytes>(8, c.unit));
        const std::uint64_t before = ov::testing::heap_in_use();
        int errors = 0;
        for (int i = 0; i < kFrames; ++i) errors += r.decode(frame) == VideoCodecError::Kind::decode;
        const std::uint64_t after = ov::testing::heap_in_use();
        EXPECT_EQ(errors, kFrames);
        EXPECT_LE(after, before + kFlat)
            << "the heap grew by " << (after - std::min(after, before)) << " bytes";
        EXPECT_EQ(r.decode(key), std::nullopt) << "an ordinary keyframe decodes";
        EXPECT_EQ(r.frames.size(), 2u) << "the keyframe's pictures and nothing else";
    }
}

// `frame` with the header of each of its slices replaced by `header`.
EncodedFrame withSliceHeaders(EncodedFrame frame, const Bytes& header) {
    std::vector<SharedBytes> slices;
    for (const auto unit : lengthPrefixedUnits(frame.data.view())) {
        Bytes slice(unit.begin(), unit.end());
        std::copy(header.begin(), header.end(), slice.begin());
        slices.emplace_back(std::move(slice));
    }
    frame.data = SharedBytes();
    return withUnitsInFront(frame, slices);
}

// Slices of kinds, layers and temporal sub-layers our encoders never write
// (libavcodec decodes a frame of layer 1 to nothing, without an error): each
// frame is a decode error, and the next ordinary keyframe shows.
TEST_P(DecoderHardeningTest, SlicesOtherThanOursAreDecodeErrors) {
    const VideoCodec codec = GetParam();
    const auto clip = encodeClip(codec, 640, 360, 2);
    const EncodedFrame& key = clip[0].encoded;
    const EncodedFrame& delta = clip[1].encoded;
    // HEVC: type, layer and temporal id plus 1.
    const auto hevcHeader = [](int type, int layer, int temporalIdPlus1) {
        return Bytes{static_cast<std::uint8_t>((type << 1) | (layer >> 5)),
                     static_cast<std::uint8_t>(((layer & 31) << 3) | temporalIdPlus1)};
    };
    std::vector<RefusedFrame> cases;
    if (codec == VideoCodec::hevc) {
        cases = {
            {"a delta frame on layer 1", withSliceHeaders(delta, hevcHeader(1, 1, 1))},
            {"a keyframe on layer 1", withSliceHeaders(key, hevcHeader(20, 1, 1))},
            {"a delta frame on layer 63", withSliceHeaders(delta, hevcHeader(1, 63, 1))},
            {"a delta frame on temporal sub-layer 1", withSliceHeaders(delta, hevcHeader(1, 0, 2))},
            {"a temporal id of 0", withSliceHeaders(delta, hevcHeader(1, 0, 0))},
            {"the forbidden bit set", withSliceHeaders(delta, {0x82, 0x01})},
            {"a delta frame of TRAIL_N", withSliceHeaders(delta, hevcHeader(0, 0, 1))},
            {"a delta frame of CRA", withSliceHeaders(delta, hevcHeader(21, 0, 1))},
            {"a delta frame of IDR_N_LP", withSliceHeaders(delta, hevcHeader(20, 0, 1))},
            {"a keyframe of IDR_W_RADL", withSliceHeaders(key, hevcHeader(19, 0, 1))},
            {"a keyframe of TRAIL_R", withSliceHeaders(key, hevcHeader(1, 0, 1))},
        };
    } else {
        cases = {
            {"a delta frame not for reference", withSliceHeaders(delta, {0x01})},
            {"the forbidden bit set", withSliceHeaders(delta, {0xC1})},
            {"a delta frame of IDR slices", withSliceHeaders(delta, {0x65})},
            {"a keyframe of non-IDR slices", withSliceHeaders(key, {0x61})},
            {"a keyframe not for reference", withSliceHeaders(key, {0x05})},
        };
    }
    expectEachRefusedBetweenOurKeyframes(key, cases);
}

// libavcodec keeps every parameter set it is given, by its id, until its
// session ends: tens of KiB for a picture set, more under a large sequence
// set. Frames that bring picture sets of every id, in a frame's own data or
// beside a keyframe's own sets, are refused before it sees them, frame after
// frame, and the heap in use stays as it was.
TEST_P(DecoderHardeningTest, ParameterSetsBeyondOursAreRefusedWithTheHeapFlat) {
    const VideoCodec codec = GetParam();
    const bool hevc = codec == VideoCodec::hevc;
    // HEVC keeps tables the size of the picture with each picture set.
    const auto clip = hevc ? encodeClip(codec, 1920, 1080, 2) : encodeClip(codec, 640, 360, 2);
    const EncodedFrame& key = clip[0].encoded;
    const EncodedFrame& delta = clip[1].encoded;
    const std::uint32_t ids = hevc ? 64 : 256;
    std::uint32_t nextId = 0;
    const auto pictureSets = [&](std::size_t count) {
        std::vector<SharedBytes> sets;
        for (std::size_t i = 0; i < count; ++i) {
            sets.push_back(testing::withPictureSetId(codec, key.parameterSets.back(), nextId++ % ids));
        }
        return sets;
    };
    // A slice libavcodec refuses.
    EncodedFrame refused = delta;
    refused.data = SharedBytes();
    refused = withUnitsInFront(refused, {unitOfType(codec, hevc ? 1 : 0x41, {0xFF, 0xFF, 0xFF, 0xFF, 0x80})});
    const std::size_t keySlices = lengthPrefixedUnits(key.data.view()).size();
    const auto keyWithMoreSets = [&] {
        EncodedFrame frame = key;
        const std::vector<SharedBytes> more =
            pictureSets(FrameShape::kMaxUnits - frame.parameterSets.size() - keySlices);
        frame.parameterSets.insert(frame.parameterSets.end() - 1, more.begin(), more.end());
        return frame;
    };
    struct Case {
        const char* name;
        std::function<void(testing::DecoderRecorder&)> round;
    };
    const Case cases[] = {
        {"picture sets in a frame's data, then a refused slice",
         [&](testing::DecoderRecorder& r) {
             EXPECT_EQ(r.decode(withUnitsInFront(refused, pictureSets(FrameShape::kMaxUnits - 1))),
                       VideoCodecError::Kind::decode);
         }},
        {"picture sets among a keyframe's sets, then our frames",
         [&](testing::DecoderRecorder& r) {
             EXPECT_NE(r.decode(keyWithMoreSets()), std::nullopt);
             EXPECT_EQ(r.decode(key), std::nullopt);
             EXPECT_EQ(r.decode(delta), std::nullopt);
             r.frames.clear();
         }},
    };
    constexpr int kRounds = 36;
    // A round's sets, kept, would take more than this several times over.
    constexpr std::uint64_t kFlat = std::uint64_t{1} << 20;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        ASSERT_EQ(r.decode(key), std::nullopt);
        ASSERT_EQ(r.decode(delta), std::nullopt);
        r.frames.clear();
        const std::uint64_t before = ov::testing::heap_in_use();
        for (int i = 0; i < kRounds; ++i) c.round(r);
        const std::uint64_t after = ov::testing::heap_in_use();
        EXPECT_LE(after, before + kFlat)
            << "the heap grew by " << (after - std::min(after, before)) << " bytes";
        r.frames.clear();
        EXPECT_EQ(r.decode(key), std::nullopt) << "an ordinary keyframe decodes";
        EXPECT_EQ(r.frames.size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, DecoderHardeningTest, ::testing::Values(VideoCodec::hevc, VideoCodec::h264),
                         [](const auto& info) { return std::string(rawValue(info.param)); });

}  // namespace
}  // namespace ov::kit
