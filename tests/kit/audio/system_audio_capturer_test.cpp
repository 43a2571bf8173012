// System audio capture on a private sound server whose only output is a null
// sink: what is played into the sink is what the capturer must record.
#include "kit/audio/system_audio_capturer.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "kit/audio/pulse_monitor_stream.hpp"
#include "tests/client/audio/pulse_daemon.hpp"
#include "tests/client/audio/tone.hpp"
#include "tests/kit/audio/sound_server_probe.hpp"
#include "tests/kit/support/locale_environment.hpp"

namespace ov::kit {
namespace {

using namespace std::chrono_literals;
using client::audio::testing::PulseDaemon;
using client::audio::testing::thread_named_within;
using client::audio::testing::tone_amplitude;

constexpr const char* kStreamThread = "orvane.audio.in";

// Everything a capturer hands over, for a test to wait on.
class Recording {
public:
    void attach(SystemAudioCapturer& capturer) {
        capturer.setOnSamples(
            [this](std::span<const float> samples, std::uint32_t rate, std::uint32_t channels) {
                std::lock_guard guard(mutex_);
                samples_.insert(samples_.end(), samples.begin(), samples.end());
                formats_.emplace_back(rate, channels);
                changed_.notify_all();
            });
        capturer.setOnStop([this](const SoundServerError& error) {
            std::lock_guard guard(mutex_);
            stop_ = error;
            changed_.notify_all();
        });
    }

    // Waits until `frames` stereo frames more than now have arrived.
    std::vector<float> nextFrames(std::size_t frames, std::chrono::milliseconds limit) {
        std::unique_lock guard(mutex_);
        const std::size_t from = samples_.size();
        const std::size_t until = from + 2 * frames;
        if (!changed_.wait_for(guard, limit, [&] { return samples_.size() >= until; })) return {};
        return {samples_.begin() + static_cast<std::ptrdiff_t>(from),
                samples_.begin() + static_cast<std::ptrdiff_t>(until)};
    }

    std::optional<SoundServerError> waitForStop(std::chrono::milliseconds limit) {
        std::unique_lock guard(mutex_);
        changed_.wait_for(guard, limit, [&] { return stop_.has_value(); });
        return stop_;
    }

    std::vector<std::pair<std::uint32_t, std::uint32_t>> formats() {
        std::lock_guard guard(mutex_);
        return formats_;
    }
    std::size_t sampleCount() {
        std::lock_guard guard(mutex_);
        return samples_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<float> samples_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> formats_;
    std::optional<SoundServerError> stop_;
};

// The frequency, in steps of 10 Hz up to 5 kHz, where one channel of
// interleaved stereo is strongest.
double peakFrequency(const std::vector<float>& samples, std::size_t channel) {
    double peak = 0;
    double strongest = -1;
    for (double hz = 10; hz <= 5000; hz += 10) {
        const double amplitude = tone_amplitude(samples, 2, channel, hz, 48000);
        if (amplitude > strongest) {
            strongest = amplitude;
            peak = hz;
        }
    }
    return peak;
}

// Whether every 10 ms slice of one channel of interleaved 48 kHz stereo
// carries the 1 kHz tone at `level` or more. A slice holds ten whole periods,
// which measure the tone's amplitude exactly in any phase; one the sink
// filled with silence in part measures less.
bool toneInEverySlice(const std::vector<float>& samples, std::size_t channel, double level) {
    constexpr std::size_t slice = 2 * 480;
    for (std::size_t from = 0; from + slice <= samples.size(); from += slice) {
        const std::span<const float> part(samples.data() + from, slice);
        if (tone_amplitude(part, 2, channel, 1000, 48000) < level) return false;
    }
    return true;
}

// Waits until the server has `count` recording streams.
bool recordingStreamsBecome(int count, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (testing::recordingStreamCount() != count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class SystemAudioCapture : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string failure = daemon_.start();
        ASSERT_TRUE(failure.empty()) << failure;
        ASSERT_EQ(setenv("PULSE_SERVER", daemon_.server().c_str(), 1), 0);
    }

    PulseDaemon daemon_;
};

TEST_F(SystemAudioCapture, RecordsAToneFromTheDefaultOutputAt48kHzStereo) {
    Recording recording;  // outlives the capturer, which calls it
    SystemAudioCapturer capturer;
    recording.attach(capturer);
    const std::optional<SoundServerError> failure = capturer.start();
    ASSERT_FALSE(failure) << failure->what();

    testing::TonePlayer tone(PulseDaemon::sink_name, 1000, 0.5);
    ASSERT_TRUE(tone.error().empty()) << tone.error();

    // An idle null sink takes a moment before its monitor carries the tone,
    // and on a busy machine the player may not write in time, so that the
    // sink plays silence into some windows: the one measured has the tone
    // throughout.
    std::vector<float> window;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    do {
        window = recording.nextFrames(4800, 6s);
        ASSERT_FALSE(window.empty()) << "nothing recorded";
    } while (!toneInEverySlice(window, 0, 0.4) && std::chrono::steady_clock::now() < deadline);

    for (std::size_t channel : {0u, 1u}) {
        EXPECT_EQ(peakFrequency(window, channel), 1000) << "channel " << channel;
        EXPECT_NEAR(tone_amplitude(window, 2, channel, 1000, 48000), 0.5, 0.05) << "channel " << channel;
    }
    for (const auto& [rate, channels] : recording.formats()) {
        ASSERT_EQ(rate, 48000u);
        ASSERT_EQ(channels, 2u);
    }
}

// The sound settings list the recording under its name, in the person's language.
TEST_F(SystemAudioCapture, TheRecordingIsNamedInTheInterfaceLanguage) {
    const struct {
        const char* language;
        const char* name;
    } rows[] = {{"es", "Audio del sistema"}, {"en", "System audio"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.language);
        const testing::LocaleEnvironment language(row.language, nullptr);
        SystemAudioCapturer capturer;
        ASSERT_FALSE(capturer.start());
        EXPECT_EQ(testing::recordingStreamNames(), std::vector<std::string>{row.name});
        capturer.stop();
        ASSERT_TRUE(recordingStreamsBecome(0, 10s));
    }
}

TEST_F(SystemAudioCapture, StopBeforeStartRecordsNothing) {
    Recording recording;  // outlives the capturer, which calls it
    SystemAudioCapturer capturer;
    recording.attach(capturer);
    capturer.stop();
    EXPECT_FALSE(capturer.start());
    EXPECT_EQ(testing::recordingStreamCount(), 0);
    EXPECT_EQ(recording.sampleCount(), 0u);
}

TEST_F(SystemAudioCapture, StopDuringStartLeavesNoStream) {
    // The quickest of a few whole starts, to aim the stops at every part of one.
    auto startTime = std::chrono::steady_clock::duration::max();
    for (int i = 0; i < 3; ++i) {
        SystemAudioCapturer capturer;
        const auto begun = std::chrono::steady_clock::now();
        ASSERT_FALSE(capturer.start());
        startTime = std::min(startTime, std::chrono::steady_clock::now() - begun);
    }
    ASSERT_TRUE(recordingStreamsBecome(0, 10s));

    // Sleeping, spawning and the sound server's pace vary, so the stops
    // are spread over twice that time.
    constexpr int steps = 32;
    for (int step = 0; step < steps; ++step) {
        SystemAudioCapturer capturer;
        std::optional<SoundServerError> failure;
        std::thread starting([&] { failure = capturer.start(); });
        std::this_thread::sleep_for(2 * startTime * step / steps);
        capturer.stop();
        starting.join();
        EXPECT_FALSE(failure) << "stopped after " << 2 * step << "/" << steps
                              << " of a start: " << failure->what();
        // The capturer is still there: its stop alone must end the stream.
        EXPECT_TRUE(recordingStreamsBecome(0, 10s))
            << "stopped after " << 2 * step << "/" << steps << " of a start";
        EXPECT_TRUE(thread_named_within(kStreamThread, false, 10s));
    }
}

TEST_F(SystemAudioCapture, StartingAgainReplacesTheRecording) {
    SystemAudioCapturer capturer;
    ASSERT_FALSE(capturer.start());
    ASSERT_FALSE(capturer.start());
    EXPECT_TRUE(recordingStreamsBecome(1, 10s));
    capturer.stop();
    EXPECT_TRUE(recordingStreamsBecome(0, 10s));
}

TEST_F(SystemAudioCapture, LosingTheSoundServerStopsTheCapture) {
    Recording recording;  // outlives the capturer, which calls it
    SystemAudioCapturer capturer;
    recording.attach(capturer);
    ASSERT_FALSE(capturer.start());

    daemon_.stop();
    const std::optional<SoundServerError> stop = recording.waitForStop(5s);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->kind(), SoundServerError::Kind::lost);
    EXPECT_TRUE(thread_named_within(kStreamThread, false, 10s));
}

TEST_F(SystemAudioCapture, StartFailsWithoutASoundServer) {
    daemon_.stop();
    SystemAudioCapturer capturer;
    const std::optional<SoundServerError> failure = capturer.start();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), SoundServerError::Kind::connect);
    EXPECT_NE(failure->status(), 0);
}

}  // namespace
}  // namespace ov::kit
