// End to end on a real sound server: the host side encodes a tone, the viewer
// side decodes and plays it, and the tone is found in what the server's null
// sink received.
#include <gtest/gtest.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <optional>
#include <thread>
#include <vector>

#include "client/audio/audio_out.hpp"
#include "client/audio/playback.hpp"
#include "proto/base/log.hpp"
#include "tests/client/audio/pulse_daemon.hpp"
#include "tests/client/audio/tone.hpp"

namespace ov::client::audio {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t rate = 48000;
constexpr std::size_t chunk_frames = 480;  // 10 ms

// Records the null sink's monitor in 10 ms chunks, noting when each arrived.
class MonitorRecorder {
public:
    struct Chunk {
        Clock::time_point arrived;
        std::vector<float> samples;
    };

    explicit MonitorRecorder(const std::string& source) {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, rate, 2};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(chunk_frames * pa_frame_size(&spec));
        int error = 0;
        stream_ = pa_simple_new(nullptr, "orvane-test", PA_STREAM_RECORD, source.c_str(), "monitor", &spec,
                                nullptr, &attr, &error);
        if (stream_ == nullptr) {
            error_ = pa_strerror(error);
            return;
        }
        thread_ = std::thread([this] { run(); });
    }
    ~MonitorRecorder() {
        stop();
        if (stream_ != nullptr) pa_simple_free(stream_);
    }

    const std::string& error() const { return error_; }

    // An idle null sink starts feeding its monitor only after a while
    // (up to a couple of seconds); waits for the first chunk.
    bool wait_until_flowing(std::chrono::milliseconds limit) const {
        const auto deadline = Clock::now() + limit;
        while (recorded_ == 0) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    std::vector<Chunk> stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
        return std::move(chunks_);
    }

private:
    void run() {
        while (running_) {
            Chunk chunk{{}, std::vector<float>(2 * chunk_frames)};
            int error = 0;
            if (pa_simple_read(stream_, chunk.samples.data(), chunk.samples.size() * sizeof(float), &error) <
                0) {
                return;
            }
            chunk.arrived = Clock::now();
            chunks_.push_back(std::move(chunk));
            ++recorded_;
        }
    }

    pa_simple* stream_ = nullptr;
    std::string error_;
    std::atomic<bool> running_{true};
    std::atomic<std::size_t> recorded_{0};
    std::thread thread_;
    std::vector<Chunk> chunks_;
};

class PulsePlayback : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string failure = daemon_.start();
        if (!failure.empty()) GTEST_SKIP() << "no PulseAudio server for this test: " << failure;
        ASSERT_EQ(setenv("PULSE_SERVER", daemon_.server().c_str(), 1), 0);
        unsetenv("OV_NULL_AUDIO");
    }

    testing::PulseDaemon daemon_;
};

std::optional<Playback> open_playback() {
    auto opened = Playback::open();
    if (!opened.ok()) {
        ADD_FAILURE() << opened.error().text();
        return std::nullopt;
    }
    return std::move(*opened);
}

bool output_thread_running_within(bool wanted, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (testing::thread_named(Output::thread_name) != wanted) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST_F(PulsePlayback, PlaysTheHostsToneOnTheDefaultDevice) {
    MonitorRecorder recorder(std::string(testing::PulseDaemon::sink_name) + ".monitor");
    ASSERT_TRUE(recorder.error().empty()) << recorder.error();
    ASSERT_TRUE(recorder.wait_until_flowing(5000ms));

    std::optional<Playback> playback = open_playback();
    ASSERT_TRUE(playback.has_value());
    ASSERT_TRUE(playback->plays());
    EXPECT_TRUE(testing::thread_named(Output::thread_name));

    // The host captures 44.1 kHz mono in 10 ms blocks, paced like a real capture.
    auto host = AudioOut::create("session", [&playback](EncodedAudio packet) {
        (void)playback->packet(packet.seq, packet.data);
        return true;
    });
    ASSERT_TRUE(host.ok());
    constexpr std::uint32_t capture_rate = 44100;
    constexpr std::size_t block = capture_rate / 100;
    const auto pushed_at = Clock::now();
    for (std::size_t i = 0; i < 80; ++i) {
        std::this_thread::sleep_until(pushed_at + i * 10ms);
        (*host)->push(testing::sine(1000, 0.5, block, capture_rate, 1, i * block), capture_rate, 1);
    }
    std::this_thread::sleep_for(300ms);
    const auto chunks = recorder.stop();

    // Find the first 10 ms of the monitor that carries the tone, and its strength.
    std::optional<Clock::time_point> heard_at;
    double strongest = 0;
    double other_frequency = 0;
    for (const auto& chunk : chunks) {
        const double amplitude = testing::tone_amplitude(chunk.samples, 2, 0, 1000, rate);
        if (amplitude > 0.25 && !heard_at) heard_at = chunk.arrived - 10ms;
        if (amplitude > strongest) {
            strongest = amplitude;
            other_frequency = testing::tone_amplitude(chunk.samples, 2, 0, 1500, rate);
        }
    }
    ASSERT_TRUE(heard_at.has_value()) << "the tone never reached the device; strongest " << strongest;
    EXPECT_NEAR(strongest, 0.5, 0.1);
    EXPECT_LT(other_frequency, 0.05);

    const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(*heard_at - pushed_at);
    std::cout << "push-to-playback delay: about " << delay.count() << " ms (10 ms resolution)\n";
    RecordProperty("push_to_playback_ms", static_cast<int>(delay.count()));

    playback.reset();
    EXPECT_TRUE(output_thread_running_within(false, 2000ms));
}

TEST_F(PulsePlayback, LogsAServerLostWhilePlaying) {
    log::Capture capture;
    std::optional<Playback> playback = open_playback();
    ASSERT_TRUE(playback.has_value());
    daemon_.stop();

    const auto deadline = Clock::now() + 2s;
    while (!capture.contains(log::Level::warn, "sound output", {"error="}) && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(capture.contains(log::Level::warn, "sound output", {"error="}));
    // Still waiting for its stop, which ends it.
    EXPECT_TRUE(testing::thread_named(Output::thread_name));
    playback.reset();
    EXPECT_TRUE(output_thread_running_within(false, 2000ms));
}

}  // namespace
}  // namespace ov::client::audio
