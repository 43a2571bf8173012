/*
 * Checks how interleaved() turns planar or interleaved PCM, in 32-bit floats or 16-bit integers,
 * into one interleaved float vector with a channel count and a whole-hertz rate, and which inputs
 * it answers with nothing. Small helpers describe the format and view typed samples as bytes, and
 * each test hands over spans of its own local vectors. Samples are compared exactly, without a
 * tolerance, since floats should pass through unchanged and the integers are scaled by a power of
 * two.
 */
#include "kit/audio/audio_sample_buffer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace ov::kit {
namespace {

// The span only borrows the samples: the vector must outlive it and must not be resized meanwhile.
template <class Sample>
std::span<const std::byte> bytesOf(const std::vector<Sample>& samples) {
    return std::as_bytes(std::span(samples));
}

// The rate can be set because the rounding test varies it; linearPcm keeps its default here, and
// only the compressed case below turns it off.
AudioFormat float32(std::uint32_t channels, bool planar, double rate = 48000) {
    return {.isFloat = true,
            .nonInterleaved = planar,
            .bitsPerChannel = 32,
            .channelsPerFrame = channels,
            .sampleRate = rate};
}

AudioFormat int16(std::uint32_t channels, bool planar) {
    return {.isFloat = false,
            .nonInterleaved = planar,
            .bitsPerChannel = 16,
            .channelsPerFrame = channels,
            .sampleRate = 48000};
}

TEST(InterleavedAudio, PlanarFloatStereoIsInterleavedFrameByFrame) {
    // The right channel mirrors the left, so swapped channels or a slipped frame would show: frame
    // 480 must give 0.5 at sample 960 and -0.5 at sample 961.
    constexpr std::size_t frames = 960;
    std::vector<float> left(frames);
    std::vector<float> right(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        left[f] = static_cast<float>(f) / frames;
        right[f] = -static_cast<float>(f) / frames;
    }
    const auto audio = interleaved({float32(2, true), frames, {bytesOf(left), bytesOf(right)}});
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->sampleRate, 48000u);
    EXPECT_EQ(audio->channels, 2u);
    // The size is asserted before the loop indexes the samples, so a short result fails the test
    // instead of being read past its end.
    ASSERT_EQ(audio->samples.size(), 2 * frames);
    for (std::size_t f = 0; f < frames; ++f) {
        ASSERT_EQ(audio->samples[2 * f], left[f]) << f;
        ASSERT_EQ(audio->samples[2 * f + 1], right[f]) << f;
    }
}

TEST(InterleavedAudio, InterleavedInt16IsScaledAndKeepsItsOrder) {
    const std::vector<std::int16_t> source = {-32768, 16384, 0, -16384, 32767, 1};
    const auto audio = interleaved({int16(2, false), 3, {bytesOf(source)}});
    ASSERT_TRUE(audio);
    // Both signs are divided by 32768, so -32768 becomes exactly -1 while 32767 stays just under
    // 1.
    const std::vector<float> expected = {-1.0f, 0.5f, 0.0f, -0.5f, 32767.0f / 32768.0f, 1.0f / 32768.0f};
    EXPECT_EQ(audio->samples, expected);
}

TEST(InterleavedAudio, PlanarInt16IsScaledPerChannel) {
    const std::vector<std::int16_t> left = {16384, -32768};
    const std::vector<std::int16_t> right = {-16384, 0};
    const auto audio = interleaved({int16(2, true), 2, {bytesOf(left), bytesOf(right)}});
    ASSERT_TRUE(audio);
    // The expected order is left 0, right 0, left 1, right 1, each sample already divided by
    // 32768.
    EXPECT_EQ(audio->samples, (std::vector<float>{0.5f, -0.5f, -1.0f, 0.0f}));
}

TEST(InterleavedAudio, BuffersShorterThanTheFrameCountLeaveSilence) {
    const std::vector<float> interleavedSource = {0.25f, -0.25f, 0.5f};  // one and a half frames
    const auto fromInterleaved = interleaved({float32(2, false), 3, {bytesOf(interleavedSource)}});
    ASSERT_TRUE(fromInterleaved);
    // Three stereo frames need six samples: the half frame keeps its left value and the other
    // three samples become zero.
    EXPECT_EQ(fromInterleaved->samples, (std::vector<float>{0.25f, -0.25f, 0.5f, 0, 0, 0}));

    const std::vector<float> left = {0.5f, 0.5f, 0.5f};
    const std::vector<float> right = {-0.5f};
    const auto fromPlanar = interleaved({float32(2, true), 3, {bytesOf(left), bytesOf(right)}});
    ASSERT_TRUE(fromPlanar);
    // Each plane is padded on its own: the right one runs out after frame 0, so frames 1 and 2
    // pair the left 0.5 with zero.
    EXPECT_EQ(fromPlanar->samples, (std::vector<float>{0.5f, -0.5f, 0.5f, 0, 0.5f, 0}));
}

TEST(InterleavedAudio, ExtraBytesBeyondTheFrameCountAreIgnored) {
    const std::vector<float> source = {0.1f, 0.2f, 0.3f, 0.4f};
    // One stereo frame takes two of the four floats; the frame count, not the buffer's size, sets
    // the length of the result.
    const auto audio = interleaved({float32(2, false), 1, {bytesOf(source)}});
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->samples, (std::vector<float>{0.1f, 0.2f}));
}

TEST(InterleavedAudio, SampleRatesAreRoundedToWholeHertz) {
    const std::vector<float> source = {0.5f};
    // Halves round up, as 22050.5 does to 22051, and 0.4 is accepted as 0. The largest 32-bit
    // value still passes, but 4294967295.5 would round to one more than fits, so it is refused
    // like negative, NaN and infinite rates.
    const struct {
        double rate;
        std::optional<std::uint32_t> reported;
    } cases[] = {
        {48000, 48000},
        {44099.5, 44100},
        {44100.49, 44100},
        {22050.5, 22051},
        {0.4, 0},
        {4294967295.0, 4294967295u},
        {4294967295.5, std::nullopt},
        {-1, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto audio = interleaved({float32(1, false, c.rate), 1, {bytesOf(source)}});
        if (c.reported) {
            ASSERT_TRUE(audio) << c.rate;
            EXPECT_EQ(audio->sampleRate, *c.reported) << c.rate;
        } else {
            EXPECT_FALSE(audio) << c.rate;
        }
    }
}

TEST(InterleavedAudio, AnythingButFloat32OrInt16PcmIsDropped) {
    // In 64 bytes there is room for four stereo frames of even the widest format here (4 x 2 x 8),
    // so a refusal comes from the format and not from missing data.
    const std::vector<std::byte> bytes(64, std::byte{1});
    const std::span<const std::byte> data(bytes);
    const struct {
        std::string what;
        AudioFormat format;
    } cases[] = {
        {"24-bit integer", {.bitsPerChannel = 24, .channelsPerFrame = 2, .sampleRate = 48000}},
        {"32-bit integer", {.bitsPerChannel = 32, .channelsPerFrame = 2, .sampleRate = 48000}},
        {"8-bit integer", {.bitsPerChannel = 8, .channelsPerFrame = 2, .sampleRate = 48000}},
        {"64-bit float", {.isFloat = true, .bitsPerChannel = 64, .channelsPerFrame = 2, .sampleRate = 48000}},
        {"16-bit float", {.isFloat = true, .bitsPerChannel = 16, .channelsPerFrame = 2, .sampleRate = 48000}},
        {"compressed",
         {.linearPcm = false,
          .isFloat = true,
          .bitsPerChannel = 32,
          .channelsPerFrame = 2,
          .sampleRate = 48000}},
    };
    for (const auto& c : cases) EXPECT_FALSE(interleaved({c.format, 4, {data, data}})) << c.what;
}

// A buffer that is merely short is padded with silence, but one that is absent or empty makes the
// whole result empty, even when the other plane has data.
TEST(InterleavedAudio, BuffersWithoutFramesChannelsOrDataAreDropped) {
    // Eight floats fill four interleaved stereo frames, so each case lacks only the thing it
    // names.
    const std::vector<float> samples(8, 0.5f);
    const std::span<const std::byte> data = bytesOf(samples);
    const struct {
        std::string what;
        AudioSampleBuffer buffer;
    } cases[] = {
        {"no frames", {float32(2, false), 0, {data}}},
        {"no channels", {float32(0, false), 4, {data}}},
        {"interleaved without a buffer", {float32(2, false), 4, {}}},
        {"interleaved buffer without data", {float32(2, false), 4, {std::span<const std::byte>()}}},
        {"one planar buffer for two channels", {float32(2, true), 4, {data}}},
        {"planar buffer without data", {float32(2, true), 4, {data, std::span<const std::byte>()}}},
    };
    for (const auto& c : cases) EXPECT_FALSE(interleaved(c.buffer)) << c.what;
}

}  // namespace
}  // namespace ov::kit
