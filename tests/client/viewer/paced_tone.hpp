#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "client/host/host.hpp"
#include "tests/client/audio/tone.hpp"

namespace ov::client::testing {

// The capture the host application would feed: 48 kHz stereo in 10 ms blocks.
inline constexpr std::uint32_t capture_rate = 48000;
inline constexpr std::size_t capture_block = capture_rate / 100;
// A 1 kHz tone at half of full scale.
inline constexpr double tone_hz = 1000;
inline constexpr double tone_amplitude = 0.5;

// Pushes `blocks` blocks of the tone into `host`, each at its time as a real
// capture would, and gives the time of the first push.
inline std::chrono::steady_clock::time_point push_paced_tone(Host& host, std::size_t blocks) {
    const auto first = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < blocks; ++i) {
        std::this_thread::sleep_until(first + i * std::chrono::milliseconds(10));
        const std::vector<float> samples =
            audio::testing::sine(tone_hz, tone_amplitude, capture_block, capture_rate, 2, i * capture_block);
        host.push_audio(samples, capture_rate, 2);
    }
    return first;
}

}  // namespace ov::client::testing
