#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Test signals and their measurement.
namespace ov::client::audio::testing {

// Interleaved samples of a sine on every channel, starting at frame `first`.
inline std::vector<float> sine(double hz, double amplitude, std::size_t frames, std::uint32_t rate,
                               std::uint32_t channels, std::size_t first = 0) {
    std::vector<float> samples;
    samples.reserve(frames * channels);
    for (std::size_t k = first; k < first + frames; ++k) {
        const auto v =
            static_cast<float>(amplitude * std::sin(2 * M_PI * hz * static_cast<double>(k) / rate));
        for (std::uint32_t c = 0; c < channels; ++c) samples.push_back(v);
    }
    return samples;
}

// Amplitude of the `hz` component of one channel of interleaved samples
// (Goertzel); a full-scale sine of that frequency measures about 1.
inline double tone_amplitude(std::span<const float> samples, std::size_t channels, std::size_t channel,
                             double hz, std::uint32_t rate) {
    const double coefficient = 2 * std::cos(2 * M_PI * hz / rate);
    double s1 = 0;
    double s2 = 0;
    std::size_t n = 0;
    for (std::size_t k = channel; k < samples.size(); k += channels, ++n) {
        const double s = samples[k] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    if (n == 0) return 0;
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(n);
}

}  // namespace ov::client::audio::testing
