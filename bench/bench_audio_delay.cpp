// The delay from `Host::push_audio` to the sound leaving the viewer's output,
// through an engine host and an engine viewer on a local signalling server,
// with the jitter buffer at its defaults. The viewer plays on a private
// PulseAudio server whose null sink is recorded in 10 ms chunks; the delay is
// the time from the first push to the first chunk that carries the tone.
// Runs in private user and network namespaces of its own, so no packet
// leaves loopback. Prints one JSON object per round, then the median.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "testing/netns/private_loopback.hpp"
#include "tests/client/audio/monitor_recorder.hpp"
#include "tests/client/audio/pulse_daemon.hpp"
#include "tests/client/viewer/audio_session.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;

constexpr int rounds = 7;
constexpr std::size_t blocks_per_round = 40;  // 400 ms of sound

TEST(AudioDelay, PushToPlaybackThroughBothEngines) {
    audio::testing::PulseDaemon daemon;
    const std::string failure = daemon.start();
    if (!failure.empty()) GTEST_SKIP() << "no PulseAudio server: " << failure;
    ASSERT_EQ(setenv("PULSE_SERVER", daemon.server().c_str(), 1), 0);
    unsetenv("OV_NULL_AUDIO");

    auto viewer_delegate = std::make_shared<RecordingDelegate>();
    ov::testing::TwoEngines engines(viewer_delegate);
    testing::connect_with_audio_allowed(engines, *viewer_delegate);
    std::vector<long> delays;
    for (int round = 0; round < rounds; ++round) {
        audio::testing::MonitorRecorder recorder(std::string(audio::testing::PulseDaemon::sink_name) +
                                                 ".monitor");
        ASSERT_TRUE(recorder.error().empty()) << recorder.error();
        ASSERT_TRUE(recorder.wait_until_flowing(5000ms));
        // Each round plays through a fresh playback, whose buffer starts empty.
        engines.viewer->set_audio(true);
        ASSERT_TRUE(viewer_delegate->wait_for("audio", 10s, 2 * round + 1));

        const auto pushed_at = testing::push_paced_tone(engines.host, blocks_per_round);
        std::this_thread::sleep_for(300ms);
        const auto found = audio::testing::find_tone(recorder.stop(), testing::tone_hz, 0.25, 1500);
        ASSERT_TRUE(found.heard_at.has_value()) << "round " << round << ": no tone";
        const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(*found.heard_at - pushed_at);
        delays.push_back(delay.count());
        std::printf("{\"round\": %d, \"push_to_playback_ms\": %ld, \"resolution_ms\": 10}\n", round,
                    delays.back());

        engines.viewer->set_audio(false);
        ASSERT_TRUE(viewer_delegate->wait_for("audio", 10s, 2 * round + 2));
    }
    std::sort(delays.begin(), delays.end());
    std::printf("{\"rounds\": %d, \"median_ms\": %ld, \"min_ms\": %ld, \"max_ms\": %ld}\n", rounds,
                delays[delays.size() / 2], delays.front(), delays.back());
}

}  // namespace
}  // namespace ov::client

int main(int argc, char** argv) {
    ov::testing::enter_private_loopback();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
