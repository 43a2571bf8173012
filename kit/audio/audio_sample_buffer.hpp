#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ov::kit {

// How the samples of an audio buffer are stored. Samples are in the
// machine's byte order.
struct AudioFormat {
    bool linearPcm = true;  // false for a compressed encoding
    bool isFloat = false;
    bool nonInterleaved = false;  // planar: one buffer per channel
    std::uint32_t bitsPerChannel = 0;
    std::uint32_t channelsPerFrame = 0;
    double sampleRate = 0;
};

// A buffer of audio as the sound system hands it over: its format, its
// number of frames and its list of sample buffers (one for interleaved
// audio, one per channel for planar audio). It owns none of the bytes.
struct AudioSampleBuffer {
    AudioFormat format;
    std::size_t frameCount = 0;
    std::vector<std::span<const std::byte>> buffers;
};

// Audio ready to pass on: 32-bit float samples, all channels of frame 0,
// then frame 1, ..., nominally in -1.0 ... 1.0.
struct InterleavedAudio {
    std::vector<float> samples;
    std::uint32_t sampleRate = 0;
    std::uint32_t channels = 0;
};

// Converts 32-bit float or 16-bit integer linear PCM, interleaved or planar,
// into frameCount × channels interleaved floats; a 16-bit value v becomes
// v / 32768. Samples missing from a buffer shorter than the frame count stay
// 0.0. The sample rate is rounded to the nearest whole number, halves away
// from zero. Nothing for any other encoding or sample size, for a buffer
// without frames or channels, without sample data, with fewer planar buffers
// than channels, or whose rate is no whole number of hertz in 0 ... 2^32 - 1.
std::optional<InterleavedAudio> interleaved(const AudioSampleBuffer& buffer);

}  // namespace ov::kit
