/*
 * Turns raw PCM bytes and their format description into one interleaved float vector. The format
 * is checked first, then the output is allocated as silence and filled by a single strided loop:
 * stride 1 for interleaved input, the channel count for planar input.
 */
#include "kit/audio/audio_sample_buffer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ov::kit {

namespace {

enum class SampleType { float32, int16 };

std::optional<SampleType> sampleType(const AudioFormat& format) {
    if (format.isFloat && format.bitsPerChannel == 32) return SampleType::float32;
    if (!format.isFloat && format.bitsPerChannel == 16) return SampleType::int16;
    return std::nullopt;
}

std::optional<std::uint32_t> wholeRate(double rate) {
    const double rounded = std::round(rate);
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too;
    // casting a value out of range would be undefined.
    if (!(rounded >= 0 && rounded <= std::numeric_limits<std::uint32_t>::max())) return std::nullopt;
    return static_cast<std::uint32_t>(rounded);
}

float sampleAt(const std::byte* at, SampleType type) {
    if (type == SampleType::float32) {
        float value = 0;
        // Copied bytewise because the source need not be aligned for the sample type.
        std::memcpy(&value, at, sizeof value);
        return value;
    }
    std::int16_t value = 0;
    std::memcpy(&value, at, sizeof value);
    // -32768 becomes -1.0 and 32767 lands just under 1.0.
    return static_cast<float>(value) * (1.0f / 32768.0f);
}

// Converts the first `count` samples of `source` into output positions
// first, first + stride, first + 2 × stride, ...
void convert(std::span<const std::byte> source, SampleType type, std::size_t count, float* output,
             std::size_t stride) {
    const std::size_t bytesPerSample = type == SampleType::float32 ? 4 : 2;
    for (std::size_t i = 0; i < count; ++i) output[i * stride] = sampleAt(&source[i * bytesPerSample], type);
}

}  // namespace

std::optional<InterleavedAudio> interleaved(const AudioSampleBuffer& buffer) {
    const AudioFormat& format = buffer.format;
    if (!format.linearPcm) return std::nullopt;
    const std::size_t channels = format.channelsPerFrame;
    const std::size_t frames = buffer.frameCount;
    if (channels == 0 || frames == 0) return std::nullopt;
    const std::optional<SampleType> type = sampleType(format);
    if (!type) return std::nullopt;
    const std::optional<std::uint32_t> rate = wholeRate(format.sampleRate);
    if (!rate) return std::nullopt;
    const std::size_t bytesPerSample = format.bitsPerChannel / 8;

    InterleavedAudio audio{std::vector<float>(frames * channels, 0.0f), *rate, format.channelsPerFrame};
    if (!format.nonInterleaved) {
        if (buffer.buffers.empty() || buffer.buffers.front().empty()) return std::nullopt;
        const std::span<const std::byte> source = buffer.buffers.front();
        // The bytes present limit the count. With 480 stereo 16-bit frames announced but 1000
        // bytes given, min(960, 500) = 500 samples are converted and 460 stay silent.
        const std::size_t count = std::min(frames * channels, source.size() / bytesPerSample);
        convert(source, *type, count, audio.samples.data(), 1);
        return audio;
    }
    if (buffer.buffers.size() < channels) return std::nullopt;
    for (std::size_t c = 0; c < channels; ++c) {
        const std::span<const std::byte> source = buffer.buffers[c];
        if (source.empty()) return std::nullopt;
        const std::size_t count = std::min(frames, source.size() / bytesPerSample);
        // Channel c starts at position c and advances by the channel count: in stereo, channel 1
        // fills positions 1, 3, 5 and so on.
        convert(source, *type, count, audio.samples.data() + c, channels);
    }
    return audio;
}

}  // namespace ov::kit
