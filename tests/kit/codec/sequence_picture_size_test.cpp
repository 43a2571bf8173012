/*
 * Checks that sequencePictureSize reads the coded width and height out of H.264 and HEVC sequence
 * sets, and refuses input that is not a whole set of the codec named. Encoded clips show that it
 * copes with what the encoders write; sets written for a given size reach sides no clip here has.
 * Each test stands alone.
 */
#include "kit/codec/sequence_picture_size.hpp"

#include <gtest/gtest.h>

#include <string>

#include "kit/codec/nal_units.hpp"
#include "tests/kit/support/encoded_clip.hpp"
#include "tests/kit/support/sequence_sets.hpp"

namespace ov::kit {
namespace {

// Only the first set of the sequence type is read. nullopt stands both for a list without such a
// set and for one that sequencePictureSize refuses.
std::optional<SequencePictureSize> sizeOfSequenceSetIn(VideoCodec codec,
                                                       const std::vector<SharedBytes>& sets) {
    const int sequenceSetType = codec == VideoCodec::hevc ? 33 : 7;
    for (const SharedBytes& set : sets) {
        if (parameterSetRank(codec, set.view()) == sequenceSetType)
            return sequencePictureSize(codec, set.view());
    }
    return std::nullopt;
}

// H.264 codes whole macroblocks of 16 × 16; HEVC whole coding blocks, of a
// size between 8 and 64 that the encoder chooses.
TEST(SequencePictureSize, ReadsTheCodedSizeOfOurEncodersSets) {
    struct Case {
        VideoCodec codec;
        std::int32_t width;
        std::int32_t height;
    };
    // 1920 is already 120 macroblocks of 16, so for H.264 only 1080 grows, to 1088, while 642 x
    // 362 grows on both sides, to 656 x 368. A reader that returned the shown size would fail on
    // either.
    const Case cases[] = {
        {VideoCodec::h264, 1920, 1080},
        {VideoCodec::h264, 642, 362},
        {VideoCodec::hevc, 1920, 1080},
        {VideoCodec::hevc, 642, 362},
    };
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
        const auto size = sizeOfSequenceSetIn(c.codec, clip[0].encoded.parameterSets);
        ASSERT_TRUE(size);
        expectCoded(c.codec, size->width, c.width);
        expectCoded(c.codec, size->height, c.height);
    }
}

TEST(SequencePictureSize, ReadsLargeSizesAndRefusesWhatIsNoSequenceSet) {
    for (const VideoCodec codec : {VideoCodec::h264, VideoCodec::hevc}) {
        const SharedBytes wide = testing::sequenceSet(codec, 16400, 64);
        const auto wideSize = sequencePictureSize(codec, wide.view());
        ASSERT_TRUE(wideSize) << rawValue(codec);
        EXPECT_EQ(wideSize->width, 16400u) << rawValue(codec);
        EXPECT_EQ(wideSize->height, 64u) << rawValue(codec);
        const auto hugeSize =
            sequencePictureSize(codec, testing::sequenceSet(codec, 1u << 30, 1u << 30).view());
        ASSERT_TRUE(hugeSize) << rawValue(codec);
        // Both standards write the height after the width, so a width code read at the wrong
        // length would shift the height too; checking the height covers both long codes.
        EXPECT_EQ(hugeSize->height, 1u << 30) << rawValue(codec);

        EXPECT_FALSE(sequencePictureSize(codec, wide.view().first(wide.size() / 2))) << "cut short";
        EXPECT_FALSE(sequencePictureSize(codec, {})) << "empty";
        const VideoCodec other = codec == VideoCodec::hevc ? VideoCodec::h264 : VideoCodec::hevc;
        EXPECT_FALSE(sequencePictureSize(other, wide.view())) << "another codec's set";
    }
}

}  // namespace
}  // namespace ov::kit
