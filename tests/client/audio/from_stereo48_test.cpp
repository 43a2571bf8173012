/*
 * Checks the conversion of buffered 48 kHz stereo to a device's own rate and channel count. Each
 * test fills a Jitter with a recognisable signal, pulls device buffers through FromStereo48, and
 * compares both the samples and how much the Jitter shrank. Most buffers hold more than 5760
 * samples, because below that the Jitter gives out only silence.
 */
#include "client/audio/from_stereo48.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ov::client::audio {
namespace {

// A jitter buffer holding `frames` stereo frames: left k+1, right -(k+1).
std::shared_ptr<Jitter> ramp(std::size_t frames) {
    // Each value names its frame and its sign names the side, so lost, repeated or swapped samples
    // show up. Counting from 1 keeps the first frame distinct from silence.
    auto jitter = std::make_shared<Jitter>();
    std::vector<float> samples;
    for (std::size_t k = 1; k <= frames; ++k) {
        samples.push_back(static_cast<float>(k));
        samples.push_back(-static_cast<float>(k));
    }
    jitter->push(samples);
    return jitter;
}

std::vector<float> fill(FromStereo48& converter, Jitter& jitter, std::size_t samples) {
    // The filler of -99 is a value no test expects, so a sample the converter leaves unwritten
    // cannot pass for silence.
    std::vector<float> out(samples, -99.0f);
    converter.fill(jitter, out);
    return out;
}

TEST(FromStereo48, PassesFortyEightKilohertzThroughAfterTwoSilentFrames) {
    auto jitter = ramp(3000);
    FromStereo48 converter(2, 48000);
    const auto first = fill(converter, *jitter, 2 * 5);
    EXPECT_EQ(first, (std::vector<float>{0, 0, 0, 0, 1, -1, 2, -2, 3, -3}));
    // Five frames left the buffer though only three were heard: the converter still holds frames 4
    // and 5, which open the next buffer.
    EXPECT_EQ(jitter->size(), 2u * (3000 - 5));
    const auto second = fill(converter, *jitter, 2 * 3);
    EXPECT_EQ(second, (std::vector<float>{4, -4, 5, -5, 6, -6}));
}

TEST(FromStereo48, MapsStereoOntoTheDeviceChannels) {
    struct Case {
        std::size_t channels;
        std::vector<float> expected;  // two device frames after the two silent ones
    };
    const Case cases[] = {
        {1, {0.0f, 0.0f}},  // the average of k and -k
        {2, {1, -1, 2, -2}},
        {6, {1, -1, 0, 0, 0, 0, 2, -2, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        auto jitter = ramp(3000);
        FromStereo48 converter(c.channels, 48000);
        // Four device frames are drawn and the two silent ones cut off, which leaves source frames
        // 1 and 2 in the device's layout.
        const auto out = fill(converter, *jitter, 4 * c.channels);
        const std::vector<float> tail(out.begin() + static_cast<std::ptrdiff_t>(2 * c.channels), out.end());
        EXPECT_EQ(tail, c.expected) << c.channels;
    }

    // Mono with unequal sides.
    auto jitter = std::make_shared<Jitter>();
    // In the ramp the two sides cancel to 0, which looks just like silence. Sides of 0.8 and 0.2
    // give 0.5 only if they are really averaged.
    jitter->push(std::vector<float>(6000, 0.0f));
    std::vector<float> lopsided;
    for (int k = 0; k < 3000; ++k) lopsided.insert(lopsided.end(), {0.8f, 0.2f});
    jitter->push(lopsided);
    FromStereo48 mono(1, 48000);
    (void)fill(mono, *jitter, 3002);  // the silent part and the two initial frames
    // Output lags the source by two frames, so 3002 frames used up the 3000 silent ones and the
    // lopsided part starts here.
    EXPECT_EQ(fill(mono, *jitter, 4), std::vector<float>(4, 0.5f));
}

TEST(FromStereo48, ConsumesExactlyTheSourceTimeOfEachBuffer) {
    // 44.1 kHz device: 100 device frames cover 108.8 source frames; the
    // fraction is carried, so calls take 108 or 109 and the total never drifts.
    auto jitter = ramp(10000);
    // The ramp's 20000 samples open the gate at once, and the 1568 frames taken in total leave
    // plenty, so no underrun disturbs the count.
    FromStereo48 converter(2, 44100);
    const std::size_t before = jitter->size();
    (void)fill(converter, *jitter, 2 * 441);
    for (int call = 0; call < 10; ++call) {
        const std::size_t at = jitter->size();
        (void)fill(converter, *jitter, 2 * 100);
        const std::size_t frames = (at - jitter->size()) / 2;
        EXPECT_TRUE(frames == 108 || frames == 109) << call << ": " << frames;
    }
    EXPECT_EQ((before - jitter->size()) / 2, 1568u);  // 1441 device frames × 48000 ÷ 44100, rounded down
}

TEST(FromStereo48, BuffersJoinWithoutAJump) {
    // The rates cover both directions and the plain 48 kHz case. At 8000 Hz, 900 device frames
    // need about 5400 source frames, which the 10000 in each buffer cover.
    for (const std::uint32_t rate : {8000u, 44100u, 48000u, 96000u}) {
        auto whole_jitter = ramp(10000);
        auto split_jitter = ramp(10000);
        FromStereo48 whole(2, rate);
        FromStereo48 split(2, rate);
        const auto expected = fill(whole, *whole_jitter, 2 * 900);
        std::vector<float> pieces;
        // The pieces add up to the same 900 frames, and one is a single frame long, so position
        // and held frames must survive even the shortest call.
        for (const std::size_t frames : {1, 256, 7, 300, 336}) {
            const auto part = fill(split, *split_jitter, 2 * frames);
            pieces.insert(pieces.end(), part.begin(), part.end());
        }
        ASSERT_EQ(pieces.size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k) {
            // The ramp rises by 1 per source frame, so a frame dropped or doubled at a join would
            // be off by about 1, far beyond this tolerance.
            ASSERT_NEAR(pieces[k], expected[k], 1e-2) << rate << " at " << k;
        }
    }
}

TEST(FromStereo48, PlaysSilenceWithoutDrainingBeforeTheGateOpens) {
    auto jitter = ramp(2000);  // 4000 samples, below the 5760 start threshold
    FromStereo48 converter(2, 44100);
    EXPECT_EQ(fill(converter, *jitter, 2 * 441), std::vector<float>(2 * 441, 0.0f));
    EXPECT_EQ(jitter->size(), 4000u);
}

}  // namespace
}  // namespace ov::client::audio
