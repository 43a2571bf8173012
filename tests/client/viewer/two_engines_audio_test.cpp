// The host's sound through both engines: the engine host encodes a tone
// pushed as the capture would, the engine viewer plays it on a private
// sound server, and the tone is found in what the server's null sink played.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

#include "client/audio/output.hpp"
#include "tests/client/audio/monitor_recorder.hpp"
#include "tests/client/audio/pulse_daemon.hpp"
#include "tests/client/viewer/audio_session.hpp"
#include "tests/testing/signal_server/signal_harness.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ov::testing::TwoEngines;

constexpr auto wait = 10000ms;

TEST(TwoEnginesAudio, TheViewerPlaysTheHostsTone) {
    OV_SIGNAL_TEST_ISOLATED();
    audio::testing::PulseDaemon daemon;
    const std::string failure = daemon.start();
    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_EQ(setenv("PULSE_SERVER", daemon.server().c_str(), 1), 0);
    unsetenv("OV_NULL_AUDIO");
    audio::testing::MonitorRecorder recorder(std::string(audio::testing::PulseDaemon::sink_name) +
                                             ".monitor");
    ASSERT_TRUE(recorder.error().empty()) << recorder.error();
    ASSERT_TRUE(recorder.wait_until_flowing(10s));

    auto viewer_delegate = std::make_shared<RecordingDelegate>();
    TwoEngines engines(viewer_delegate);
    testing::connect_with_audio_allowed(engines, *viewer_delegate);
    engines.viewer->set_audio(true);
    auto on = viewer_delegate->wait_for("audio", wait);
    ASSERT_TRUE(on);
    EXPECT_TRUE(on->flag) << on->text;
    ASSERT_TRUE(engines.delegate->wait_for("audio sending on"));
    EXPECT_TRUE(audio::testing::thread_named(audio::Output::thread_name));

    // 800 ms of capture make 40 packets.
    constexpr std::size_t blocks = 80;
    const auto pushed_at = testing::push_paced_tone(engines.host, blocks);
    constexpr std::uint32_t packets = blocks * testing::capture_block / 960;
    const auto deadline = Clock::now() + wait;
    while (engines.viewer->audio_packets_received() < packets && Clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(engines.viewer->audio_packets_received(), packets);
    EXPECT_TRUE(recorder.wait_until_tone_ends(testing::tone_hz, 0.25, wait))
        << "the whole tone was not played in time";
    const auto chunks = recorder.stop();

    const audio::testing::ToneFound tone = audio::testing::find_tone(chunks, testing::tone_hz, 0.25, 1500);
    ASSERT_TRUE(tone.heard_at.has_value())
        << "the tone never reached the device; strongest " << tone.strongest;
    EXPECT_NEAR(tone.strongest, testing::tone_amplitude, 0.1);
    EXPECT_LT(tone.other, 0.05);
    const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(*tone.heard_at - pushed_at);
    std::cout << "push-to-playback delay through both engines: about " << delay.count()
              << " ms (10 ms resolution)\n";
    RecordProperty("push_to_playback_ms", static_cast<int>(delay.count()));

    // Off: the host stops sending and says so; the output stops.
    engines.viewer->set_audio(false);
    ASSERT_TRUE(engines.delegate->wait_for("audio sending off"));
    auto off = viewer_delegate->wait_for("audio", wait, 2);
    ASSERT_TRUE(off);
    EXPECT_FALSE(off->flag);
    EXPECT_EQ(off->text, "");
    EXPECT_TRUE(audio::testing::thread_named_within(audio::Output::thread_name, false, 10s));
}

TEST(TwoEnginesAudio, AHostThatNoLongerAllowsItsSoundRefusesIt) {
    OV_SIGNAL_TEST_ISOLATED();
    ASSERT_EQ(setenv("OV_NULL_AUDIO", "", 1), 0);
    auto viewer_delegate = std::make_shared<RecordingDelegate>();
    TwoEngines engines(viewer_delegate);
    testing::connect_with_audio_allowed(engines, *viewer_delegate);
    // The host's user switched sharing the sound off after the session opened.
    engines.delegate->audio = false;
    engines.viewer->set_audio(true);
    auto refused = viewer_delegate->wait_for("audio", wait);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->flag);
    EXPECT_EQ(refused->text, "El otro equipo no permite oír su sonido");
    engines.host.push_audio(std::vector<float>(1920, 0.25f), 48000, 2);
    // Asked again, the host refuses again through the queue its packets
    // would take: a packet made of the block above would come before that.
    engines.viewer->set_audio(true);
    auto refused_again = viewer_delegate->wait_for("audio", wait, 2);
    ASSERT_TRUE(refused_again);
    EXPECT_FALSE(refused_again->flag);
    EXPECT_EQ(engines.viewer->audio_packets_received(), 0u);
    EXPECT_FALSE(engines.delegate->wait_for("audio sending", 0ms));
}

}  // namespace
}  // namespace ov::client
