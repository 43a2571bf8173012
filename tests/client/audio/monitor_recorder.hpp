#pragma once

#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Records a PulseAudio source (a null sink's monitor) in 10 ms chunks of
// 48 kHz stereo, noting when each arrived, and finds a tone in them.
namespace ov::client::audio::testing {

class MonitorRecorder {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::uint32_t rate = 48000;
    static constexpr std::size_t chunk_frames = 480;  // 10 ms

    struct Chunk {
        Clock::time_point arrived;
        std::vector<float> samples;
    };

    // Starts recording `source` at once; `error()` says why it could not.
    explicit MonitorRecorder(const std::string& source);
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    const std::string& error() const { return error_; }

    // An idle null sink starts feeding its monitor only after a while
    // (up to a couple of seconds); waits for the first chunk.
    bool wait_until_flowing(std::chrono::milliseconds limit) const;

    // Waits until a tone of `hz` has been played and has stopped: a chunk
    // carries it (amplitude over `threshold`, as find_tone counts it) and a
    // later one no longer does. False when `limit` passed first.
    bool wait_until_tone_ends(double hz, double threshold, std::chrono::milliseconds limit);

    // Ends the recording and hands over what was recorded.
    std::vector<Chunk> stop();

private:
    void run();

    pa_simple* stream_ = nullptr;
    std::string error_;
    std::atomic<bool> running_{true};
    std::atomic<std::size_t> recorded_{0};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable recorded_chunk_;
    std::vector<Chunk> chunks_;
};

// Where a tone shows in a recording.
struct ToneFound {
    // When the first chunk that carries the tone started, if one does.
    std::optional<MonitorRecorder::Clock::time_point> heard_at;
    // The tone's amplitude in the chunk where it is strongest, and the
    // amplitude of `other_hz` in that chunk.
    double strongest = 0;
    double other = 0;
};

// Looks for `hz` in the left channel, chunk by chunk; a chunk carries it
// when its amplitude there exceeds `threshold`.
ToneFound find_tone(const std::vector<MonitorRecorder::Chunk>& chunks, double hz, double threshold,
                    double other_hz);

}  // namespace ov::client::audio::testing
