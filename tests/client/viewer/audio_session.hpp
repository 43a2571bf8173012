#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "client/host/host.hpp"
#include "testing/engines/two_engines.hpp"
#include "tests/client/audio/tone.hpp"
#include "tests/client/viewer/recording_delegate.hpp"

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

// Connects the viewer directly with the host's sound allowed, and waits until
// the viewer knows that it may ask for it.
inline void connect_with_audio_allowed(ov::testing::TwoEngines& engines, RecordingDelegate& viewer_delegate) {
    engines.delegate->audio = true;
    ASSERT_TRUE(engines.connect(false).ok());
    ASSERT_TRUE(viewer_delegate.wait_for("connected", std::chrono::seconds(10)));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!engines.viewer->can_play_audio() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(engines.viewer->can_play_audio());
}

}  // namespace ov::client::testing
