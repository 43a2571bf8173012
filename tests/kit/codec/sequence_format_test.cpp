/*
 * Checks what readSequenceFormat makes of H.264 and HEVC sequence parameter sets, fed from two
 * sources. Sets from encodeClip carry choices the encoder made, so some results can only be held
 * to a range, and the sequence set must first be picked out of the frame's list. Sets from
 * sequenceSet and h264SetReadTwoWays are written from chosen fields and passed straight in, so the
 * result must match exactly or be nullopt. The tests share no state.
 */
#include "kit/codec/sequence_format.hpp"

#include <gtest/gtest.h>

#include <string>

#include "kit/codec/nal_units.hpp"
#include "tests/kit/support/encoded_clip.hpp"
#include "tests/kit/support/sequence_sets.hpp"

namespace ov::kit {
namespace {

using testing::SequenceShape;

// Reads the first sequence set in the list and ignores the rest. A list without one and a set the
// reader refuses both give nullopt, so the caller's failed assertion does not tell them apart.
std::optional<SequenceFormat> formatOfSequenceSetIn(VideoCodec codec, const std::vector<SharedBytes>& sets) {
    // NAL unit types from the two standards: 33 is HEVC's sequence parameter set, 7 is H.264's.
    // The search relies on parameterSetRank returning the same numbers.
    const int sequenceSetType = codec == VideoCodec::hevc ? 33 : 7;
    for (const SharedBytes& set : sets) {
        if (parameterSetRank(codec, set.view()) == sequenceSetType)
            return readSequenceFormat(codec, set.view());
    }
    return std::nullopt;
}

// H.264 codes whole macroblocks of 16 × 16; HEVC whole coding blocks, of a
// size between 8 and 64 that the encoder chooses.
TEST(SequenceFormat, ReadsOurEncodersSets) {
    struct Case {
        VideoCodec codec;
        std::int32_t width;
        std::int32_t height;
    };
    const Case cases[] = {
        {VideoCodec::h264, 1920, 1080},
        {VideoCodec::h264, 642, 362},
        {VideoCodec::hevc, 1920, 1080},
        {VideoCodec::hevc, 642, 362},
    };
    // H.264 has one right answer: 1080 gives (1080 + 15) / 16 * 16 = 1088. HEVC's block size is
    // the encoder's choice, so the check takes what holds for each size: 362 becomes 368 in blocks
    // of 8 or 16 and 384 in blocks of 32 or 64, both multiples of 8 below 362 + 64.
    const auto expectCoded = [](VideoCodec codec, std::uint64_t coded, std::int32_t shown) {
        const auto side = static_cast<std::uint64_t>(shown);
        if (codec == VideoCodec::h264) {
            EXPECT_EQ(coded, (side + 15) / 16 * 16);
        } else {
            EXPECT_GE(coded, side);
            EXPECT_LT(coded, side + 64);
            EXPECT_EQ(coded % 8, 0u);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.codec)) + " " + std::to_string(c.width));
        const auto clip = testing::encodeClip(c.codec, c.width, c.height, 1);
        const auto format = formatOfSequenceSetIn(c.codec, clip[0].encoded.parameterSets);
        ASSERT_TRUE(format);
        expectCoded(c.codec, format->width, c.width);
        expectCoded(c.codec, format->height, c.height);
        // The standards number the chroma formats: 1 is 4:2:0, 2 is 4:2:2 and 3 is 4:4:4.
        EXPECT_EQ(format->chromaFormat, 1u);
        EXPECT_EQ(format->lumaBitDepth, 8u);
        EXPECT_EQ(format->chromaBitDepth, 8u);
        // One reference frame at most, and the picture being decoded (HEVC: and one to bump out).
        EXPECT_GE(format->pictures, 2u);
        EXPECT_LE(format->pictures, 4u);
        EXPECT_FALSE(format->reorders);
    }
}

TEST(SequenceFormat, ReadsLargeSizesAndRefusesWhatIsNoSequenceSet) {
    for (const VideoCodec codec : {VideoCodec::h264, VideoCodec::hevc}) {
        // 16400 is 1025 macroblocks of 16 and 64 is 4, so nothing is rounded up and the coded size
        // must equal the size asked for.
        const SharedBytes wide = testing::sequenceSet(codec, 16400, 64);
        const auto wideFormat = readSequenceFormat(codec, wide.view());
        ASSERT_TRUE(wideFormat) << rawValue(codec);
        EXPECT_EQ(wideFormat->width, 16400u) << rawValue(codec);
        EXPECT_EQ(wideFormat->height, 64u) << rawValue(codec);

        EXPECT_FALSE(readSequenceFormat(codec, wide.view().first(wide.size() / 2))) << "cut short";
        EXPECT_FALSE(readSequenceFormat(codec, {})) << "empty";
        const VideoCodec other = codec == VideoCodec::hevc ? VideoCodec::h264 : VideoCodec::hevc;
        EXPECT_FALSE(readSequenceFormat(other, wide.view())) << "another codec's set";
    }
    const auto huge = readSequenceFormat(VideoCodec::hevc,
                                         testing::sequenceSet(VideoCodec::hevc, 1u << 30, 1u << 30).view());
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->height, 1u << 30);
    // An H.264 size that long has runs of zeros broken by emulation
    // prevention bytes: read with them in, it is another size.
    EXPECT_FALSE(readSequenceFormat(VideoCodec::h264,
                                    testing::sequenceSet(VideoCodec::h264, 1u << 30, 1u << 30).view()));
}

// The sample format, the pictures kept and reordering come out as written; the profiles
// whose chroma fields decoders place differently are not read at all.
TEST(SequenceFormat, ReadsFormatAndPicturesAndRefusesTheProfilesDecodersReadDifferently) {
    struct Case {
        const char* name;
        VideoCodec codec;
        SequenceShape shape;
        // nullopt means the set must be refused. Otherwise the values run width, height, chroma
        // format, luma depth, chroma depth, pictures, reorders.
        std::optional<SequenceFormat> expected;
    };
    // Expected pictures for H.264 are the references, counted as at least one, plus the picture
    // being decoded: 3 give 4, 0 gives 2. HEVC adds one more: 5 give 7. Reordering is expected
    // when the set announces it, when H.264 buffers more pictures than it references (3 against 2,
    // but not 3 against 3), or when HEVC's latencyIncreasePlus1 is 2, an increase of one; 1 means
    // an increase of zero. The cropped cases still expect 640 x 368, because the coded size is
    // reported, not the shown one.
    const Case cases[] = {
        {"H.264 Constrained Baseline",
         VideoCodec::h264,
         {.profile = 66, .references = 3},
         SequenceFormat{640, 368, 1, 8, 8, 4}},
        {"H.264 High 4:4:4 at 10 bits",
         VideoCodec::h264,
         {.width = 8192, .height = 4352, .profile = 244, .chromaFormat = 3, .bitDepth = 10, .references = 16},
         SequenceFormat{8192, 4352, 3, 10, 10, 17}},
        {"H.264 without reference frames",
         VideoCodec::h264,
         {.references = 0},
         SequenceFormat{640, 368, 1, 8, 8, 2}},
        {"H.264 cropped", VideoCodec::h264, {.croppedTo16 = true}, SequenceFormat{640, 368, 1, 8, 8, 2}},
        {"H.264 with 17 reference frames", VideoCodec::h264, {.references = 17}, std::nullopt},
        {"H.264 profile 134", VideoCodec::h264, {.profile = 134}, std::nullopt},
        {"H.264 profile 135", VideoCodec::h264, {.profile = 135}, std::nullopt},
        {"H.264 profile 139", VideoCodec::h264, {.profile = 139}, std::nullopt},
        {"H.264 profile 144", VideoCodec::h264, {.profile = 144}, std::nullopt},
        {"HEVC 4:4:4 at 12 bits",
         VideoCodec::hevc,
         {.width = 8192, .height = 4352, .chromaFormat = 3, .bitDepth = 12, .references = 5},
         SequenceFormat{8192, 4352, 3, 12, 12, 7}},
        {"HEVC 4:2:2 cropped",
         VideoCodec::hevc,
         {.chromaFormat = 2, .croppedTo16 = true},
         SequenceFormat{640, 368, 2, 8, 8, 3}},
        {"H.264 reordering 2 pictures",
         VideoCodec::h264,
         {.references = 2, .reorder = 2},
         SequenceFormat{640, 368, 1, 8, 8, 3, true}},
        {"H.264 buffering more pictures than its references",
         VideoCodec::h264,
         {.references = 2, .decodeBuffering = 3},
         SequenceFormat{640, 368, 1, 8, 8, 3, true}},
        {"H.264 buffering as many pictures as its references",
         VideoCodec::h264,
         {.references = 3, .decodeBuffering = 3},
         SequenceFormat{640, 368, 1, 8, 8, 4, false}},
        {"HEVC reordering 2 pictures",
         VideoCodec::hevc,
         {.references = 2, .reorder = 2},
         SequenceFormat{640, 368, 1, 8, 8, 4, true}},
        {"HEVC without latency increase, as libx265 writes it",
         VideoCodec::hevc,
         {.latencyIncreasePlus1 = 1},
         SequenceFormat{640, 368, 1, 8, 8, 3, false}},
        {"HEVC with a latency increase",
         VideoCodec::hevc,
         {.latencyIncreasePlus1 = 2},
         SequenceFormat{640, 368, 1, 8, 8, 3, true}},
    };
    for (const Case& c : cases) {
        const auto format = readSequenceFormat(c.codec, testing::sequenceSet(c.codec, c.shape).view());
        ASSERT_EQ(format.has_value(), c.expected.has_value()) << c.name;
        // The assertion above made both sides agree, so an empty format here is an expected
        // refusal with no fields to compare.
        if (!format) continue;
        EXPECT_EQ(format->width, c.expected->width) << c.name;
        EXPECT_EQ(format->height, c.expected->height) << c.name;
        EXPECT_EQ(format->chromaFormat, c.expected->chromaFormat) << c.name;
        EXPECT_EQ(format->lumaBitDepth, c.expected->lumaBitDepth) << c.name;
        EXPECT_EQ(format->chromaBitDepth, c.expected->chromaBitDepth) << c.name;
        EXPECT_EQ(format->pictures, c.expected->pictures) << c.name;
        EXPECT_EQ(format->reorders, c.expected->reorders) << c.name;
    }
    // The four profiles refused in the table come again in sets from a different writer, so the
    // refusal does not rest on how sequenceSet lays out its fields.
    for (const std::uint32_t profile : {134u, 135u, 139u, 144u}) {
        EXPECT_FALSE(readSequenceFormat(VideoCodec::h264, testing::h264SetReadTwoWays(profile).view()))
            << profile;
    }
}

}  // namespace
}  // namespace ov::kit
