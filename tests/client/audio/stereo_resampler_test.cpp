/*
 * Checks the conversion of interleaved audio in any layout and rate to 48 kHz stereo, mostly
 * against values worked out by hand. A resampler carries its last input frame and a fractional
 * position from one convert() call to the next, and output is appended to the caller's vector. The
 * tests therefore cover single blocks, streams cut into pieces, and the reset of that state when
 * the format changes.
 */
#include "client/audio/stereo_resampler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ov::client::audio {
namespace {

// Uses a new resampler for each call, so no state from an earlier conversion colours the result.
std::vector<float> convert_once(std::vector<float> samples, std::uint32_t rate, std::uint32_t channels) {
    StereoResampler resampler;
    std::vector<float> out;
    resampler.convert(samples, rate, channels, out);
    return out;
}

struct LayoutCase {
    const char* name;
    std::vector<float> samples;
    std::uint32_t channels;
    std::vector<float> expected;
};

TEST(StereoResampler, KeepsTheFirstTwoChannelsAndDoublesMono) {
    // Channels beyond the second are skipped frame by frame: twelve samples in six channels are
    // two frames, starting at 1 and 7, which leaves 1, 2, 7, 8. At 48 kHz samples pass through
    // unaltered, so exact comparison holds.
    const LayoutCase cases[] = {
        {"stereo", {0.1f, 0.2f, 0.3f, 0.4f}, 2, {0.1f, 0.2f, 0.3f, 0.4f}},
        {"mono on both sides", {0.1f, -0.2f, 0.3f}, 1, {0.1f, 0.1f, -0.2f, -0.2f, 0.3f, 0.3f}},
        {"no channel count counts as mono", {0.5f, 0.25f}, 0, {0.5f, 0.5f, 0.25f, 0.25f}},
        {"six channels", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 6, {1, 2, 7, 8}},
        {"incomplete last frame dropped", {1, 2, 3, 4, 5, 6, 7}, 2, {1, 2, 3, 4, 5, 6}},
        {"six channels, partial frame", {1, 2, 3, 4, 5}, 6, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convert_once(c.samples, 48000, c.channels), c.expected) << c.name;
    }
}

TEST(StereoResampler, HalvesNinetySixKilohertzFromThePreviousFrame) {
    std::vector<float> samples;
    // Each sample tells its frame number and, by its sign, its side, so a wrong position or
    // swapped channels show at once.
    for (int k = 1; k <= 960; ++k) {
        samples.push_back(static_cast<float>(k));
        samples.push_back(static_cast<float>(-k));
    }
    StereoResampler resampler;
    std::vector<float> out;
    resampler.convert(samples, 96000, 2, out);

    // Output frame m is input element 2m; element 0 is the (silent) previous frame.
    ASSERT_EQ(out.size(), 2u * 480);
    // The step is 96000 / 48000 = 2 input frames: m = 1 gives frame 2 and m = 479 gives frame 958.
    for (std::size_t m = 0; m < 480; ++m) {
        EXPECT_EQ(out[2 * m], static_cast<float>(2 * m)) << m;
        EXPECT_EQ(out[2 * m + 1], -static_cast<float>(2 * m)) << m;
    }
    // 480 steps of 2 use up exactly the 960 frames, so no fraction is left over. Frame 960 has not
    // been output yet; it is kept as the starting point for the next block.
    EXPECT_EQ(resampler.position(), 0.0);
    EXPECT_EQ(resampler.previous(), (StereoResampler::Frame{960.0f, -960.0f}));
}

TEST(StereoResampler, InterpolatesLinearlyAcrossBlocks) {
    StereoResampler resampler;
    std::vector<float> out;
    // 24 kHz mono: every input frame yields two output frames, half a frame apart.
    resampler.convert(std::vector<float>{1.0f, 3.0f}, 24000, 1, out);
    resampler.convert(std::vector<float>{5.0f}, 24000, 1, out);
    // The first block runs over 0, 1, 3 in half steps and gives 0, 0.5, 1, 2. The second starts
    // from the kept 3 and gives 3 and 4, the midpoint of 3 and 5; the 5 itself waits for another
    // block.
    const std::vector<float> left = {0.0f, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f};
    ASSERT_EQ(out.size(), 2 * left.size());
    for (std::size_t m = 0; m < left.size(); ++m) EXPECT_EQ(out[2 * m], left[m]) << m;
}

// Channel c is shifted by c radians, so the two sides carry different values.
std::vector<float> tone(std::size_t frames, std::uint32_t rate, std::uint32_t channels) {
    std::vector<float> samples;
    for (std::size_t k = 0; k < frames; ++k) {
        for (std::uint32_t c = 0; c < channels; ++c) {
            samples.push_back(static_cast<float>(std::sin(2 * M_PI * 997.0 * k / rate + c)));
        }
    }
    return samples;
}

TEST(StereoResampler, SplittingTheInputChangesNothing) {
    // Captured blocks arrive in arbitrary sizes; the converted stream must not
    // depend on where they were cut.
    const std::uint32_t rates[] = {8000, 22050, 44100, 47999, 88200, 96000, 192000};
    const std::size_t cuts[] = {1, 7, 441, 480, 1023};
    for (const std::uint32_t rate : rates) {
        const auto input = tone(rate / 10, rate, 2);
        const auto whole = convert_once(input, rate, 2);
        // A tenth of a second should give 4800 frames. One frame of slack covers rates that do not
        // divide evenly, such as 47999, where rate / 10 rounds down to 4799 input frames.
        EXPECT_NEAR(static_cast<double>(whole.size()) / 2, 4800.0, 1.0) << rate;

        for (const std::size_t cut : cuts) {
            StereoResampler resampler;
            std::vector<float> pieces;
            // Pieces are cut at 2 * cut samples, always between frames, because an incomplete
            // frame at the end of a block is dropped.
            for (std::size_t at = 0; at < input.size(); at += 2 * cut) {
                const std::size_t end = std::min(input.size(), at + 2 * cut);
                resampler.convert(std::span(input).subspan(at, end - at), rate, 2, pieces);
                EXPECT_GE(resampler.position(), 0.0);
            }
            // Fatal, because the loop below indexes both vectors by the length of whole.
            ASSERT_EQ(pieces.size(), whole.size()) << rate << " cut " << cut;
            for (std::size_t k = 0; k < whole.size(); ++k) {
                // The position is carried over at every cut, so rounding may differ slightly from
                // the uncut run.
                ASSERT_NEAR(pieces[k], whole[k], 1e-5) << rate << " cut " << cut << " at " << k;
            }
        }
    }
}

TEST(StereoResampler, AFormatChangeRestartsFromSilence) {
    StereoResampler resampler;
    std::vector<float> out;
    // Alternate rates: nothing of a loud block may leak into the quiet one after it.
    for (int round = 0; round < 3; ++round) {
        resampler.convert(std::vector<float>(2 * 300, 100.0f), 44100, 2, out);
        EXPECT_EQ(resampler.previous(), (StereoResampler::Frame{100.0f, 100.0f}));
        // Drops the loud block's output, so the checks below see only what the quiet block
        // produced.
        out.clear();
        resampler.convert(std::vector<float>(2 * 300, 5.0f), 32000, 2, out);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out[0], 0.0f) << round;
        // Interpolating from a kept 100 towards 5 would give values above 5.
        for (const float v : out) ASSERT_LE(v, 5.0f) << round;
    }

    // A change of channel count alone restarts too.
    out.clear();
    resampler.convert(std::vector<float>(300, 5.0f), 32000, 1, out);
    // The rate is still 32000, so without a restart the first output would be the kept 5 rather
    // than silence.
    EXPECT_EQ(out[0], 0.0f);
}

}  // namespace
}  // namespace ov::client::audio
