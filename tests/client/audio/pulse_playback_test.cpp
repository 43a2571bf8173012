// End to end on a real sound server: the host side encodes a tone, the viewer
// side decodes and plays it, and the tone is found in what the server's null
// sink received.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <thread>
#include <vector>

#include "client/audio/audio_out.hpp"
#include "client/audio/playback.hpp"
#include "proto/base/log.hpp"
#include "tests/client/audio/monitor_recorder.hpp"
#include "tests/client/audio/pulse_daemon.hpp"
#include "tests/client/audio/tone.hpp"

namespace ov::client::audio {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Gives each test a sound server of its own and points PULSE_SERVER at it before the body opens a
// Playback. The daemon is a member, so it outlives the locals of the test body, playback included.
class PulsePlayback : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string failure = daemon_.start();
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
        // without a server.
        ASSERT_TRUE(failure.empty()) << failure;
        ASSERT_EQ(setenv("PULSE_SERVER", daemon_.server().c_str(), 1), 0);
        // A value left in the environment would make open() succeed without playing anything.
        unsetenv("OV_NULL_AUDIO");
    }

    testing::PulseDaemon daemon_;
};

// ASSERT macros work only in functions returning void, so a failure is recorded here and the
// caller checks for the empty result.
std::optional<Playback> open_playback() {
    auto opened = Playback::open();
    if (!opened.ok()) {
        ADD_FAILURE() << opened.error().text();
        return std::nullopt;
    }
    return std::move(*opened);
}

TEST_F(PulsePlayback, PlaysTheHostsToneOnTheDefaultDevice) {
    // A sink's monitor source carries what is played to that sink. Recording has to be flowing
    // before playback opens, or the start of the tone could be missed.
    testing::MonitorRecorder recorder(std::string(testing::PulseDaemon::sink_name) + ".monitor");
    ASSERT_TRUE(recorder.error().empty()) << recorder.error();
    ASSERT_TRUE(recorder.wait_until_flowing(10s));

    std::optional<Playback> playback = open_playback();
    ASSERT_TRUE(playback.has_value());
    ASSERT_TRUE(playback->plays());
    EXPECT_TRUE(testing::thread_named(Output::thread_name));

    // The host captures 44.1 kHz mono in 10 ms blocks, paced like a real capture.
    auto host = AudioOut::create("session", [&playback](EncodedAudio packet) {
        (void)playback->packet(packet.seq, packet.data);
        // The outcome of packet() is dropped here; sound that fails to decode shows up below as a
        // missing or weak tone.
        return true;
    });
    ASSERT_TRUE(host.ok());
    constexpr std::uint32_t capture_rate = 44100;
    // 44100 / 100 = 441 frames a block, so 80 blocks make 800 ms of tone. Passing i * block as the
    // first frame keeps the sine's phase unbroken from one block to the next.
    constexpr std::size_t block = capture_rate / 100;
    const auto pushed_at = Clock::now();
    for (std::size_t i = 0; i < 80; ++i) {
        // Each wake-up is reckoned from the common start, so one late block does not delay all
        // those after it.
        std::this_thread::sleep_until(pushed_at + i * 10ms);
        (*host)->push(testing::sine(1000, 0.5, block, capture_rate, 1, i * block), capture_rate, 1);
    }
    // Stopping the recorder earlier would cut off sound still on its way through the buffers.
    EXPECT_TRUE(recorder.wait_until_tone_ends(1000, 0.25, 10s)) << "the whole tone was not played in time";
    const auto chunks = recorder.stop();

    // The tone is pushed at amplitude 0.5, so the 0.25 threshold is half its expected strength.
    const testing::ToneFound tone = testing::find_tone(chunks, 1000, 0.25, 1500);
    ASSERT_TRUE(tone.heard_at.has_value())
        << "the tone never reached the device; strongest " << tone.strongest;
    EXPECT_NEAR(tone.strongest, 0.5, 0.1);
    EXPECT_LT(tone.other, 0.05);

    // Runs from the start of pushing to the first hearing, so it includes encoding, decoding and
    // buffering as well as the server's share.
    const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(*tone.heard_at - pushed_at);
    std::cout << "push-to-playback delay: about " << delay.count() << " ms (10 ms resolution)\n";
    RecordProperty("push_to_playback_ms", static_cast<int>(delay.count()));

    playback.reset();
    // Dropping the Playback has to end its output thread; the name disappearing is the evidence.
    EXPECT_TRUE(testing::thread_named_within(Output::thread_name, false, 10s));
}

TEST_F(PulsePlayback, LogsAServerLostWhilePlaying) {
    // Set up before playback opens, so it is in place when the connection is lost.
    log::Capture capture;
    std::optional<Playback> playback = open_playback();
    ASSERT_TRUE(playback.has_value());
    // Playback is still open here, so the server vanishes under a live connection.
    daemon_.stop();

    const auto deadline = Clock::now() + 10s;
    while (!capture.contains(log::Level::warn, "sound output", {"error="}) && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    // The loop also ends on its deadline, so the condition is checked once more to tell the two
    // apart.
    EXPECT_TRUE(capture.contains(log::Level::warn, "sound output", {"error="}));
    // Still waiting for its stop, which ends it.
    EXPECT_TRUE(testing::thread_named(Output::thread_name));
    playback.reset();
    EXPECT_TRUE(testing::thread_named_within(Output::thread_name, false, 10s));
}

}  // namespace
}  // namespace ov::client::audio
