/*
 * Records a PulseAudio source on a thread of its own and measures tones in what arrived. The
 * constructor opens the stream and starts the thread, which appends timed chunks to a list guarded
 * by the mutex. Waiting callers follow that list or its atomic counter. stop() joins the thread
 * and moves the list out, and find_tone then works on it without any locking.
 */
#include "tests/client/audio/monitor_recorder.hpp"

#include <pulse/error.h>

#include "tests/client/audio/tone.hpp"

namespace ov::client::audio::testing {

MonitorRecorder::MonitorRecorder(const std::string& source) {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, rate, 2};
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    // One fragment is one chunk: 480 frames of 8 bytes, 3840 bytes. With larger fragments several
    // chunks would arrive together and their arrival times would say little about when they were
    // played.
    attr.fragsize = static_cast<std::uint32_t>(chunk_frames * pa_frame_size(&spec));
    int error = 0;
    stream_ = pa_simple_new(nullptr, "orvane-test", PA_STREAM_RECORD, source.c_str(), "monitor", &spec,
                            nullptr, &attr, &error);
    if (stream_ == nullptr) {
        error_ = pa_strerror(error);
        // No thread starts without a stream. The waits then return false at their limit, and
        // stop() returns an empty list.
        return;
    }
    thread_ = std::thread([this] { run(); });
}

MonitorRecorder::~MonitorRecorder() {
    // The thread reads from the stream, so it must be joined before the stream is freed.
    stop();
    if (stream_ != nullptr) pa_simple_free(stream_);
}

bool MonitorRecorder::wait_until_flowing(std::chrono::milliseconds limit) const {
    const auto deadline = Clock::now() + limit;
    while (recorded_ == 0) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool MonitorRecorder::wait_until_tone_ends(double hz, double threshold, std::chrono::milliseconds limit) {
    const auto carries_tone = [&](const Chunk& chunk) {
        return tone_amplitude(chunk.samples, 2, 0, hz, rate) > threshold;
    };
    std::unique_lock lock(mutex_);
    bool heard = false;
    // Kept outside the predicate along with heard, so each wake-up examines only the new chunks
    // and remembers a tone heard earlier.
    std::size_t looked_at = 0;
    return recorded_chunk_.wait_for(lock, limit, [&] {
        for (; looked_at < chunks_.size(); ++looked_at) {
            const bool carried = carries_tone(chunks_[looked_at]);
            if (heard && !carried) return true;
            heard = heard || carried;
        }
        return false;
    });
}

std::vector<MonitorRecorder::Chunk> MonitorRecorder::stop() {
    // run() looks at the flag only between reads, so the join can last until the current read
    // returns. The destructor may call this again: the thread is then no longer joinable.
    running_ = false;
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    return std::move(chunks_);
}

void MonitorRecorder::run() {
    while (running_) {
        Chunk chunk{{}, std::vector<float>(2 * chunk_frames)};
        int error = 0;
        // Blocks until the whole chunk is filled. An error ends the thread quietly, and the chunks
        // recorded so far stay available.
        if (pa_simple_read(stream_, chunk.samples.data(), chunk.samples.size() * sizeof(float), &error) < 0) {
            return;
        }
        chunk.arrived = Clock::now();
        {
            std::lock_guard lock(mutex_);
            chunks_.push_back(std::move(chunk));
        }
        // Counted after the chunk is stored, so a nonzero count means the list has received one.
        ++recorded_;
        recorded_chunk_.notify_all();
    }
}

ToneFound find_tone(const std::vector<MonitorRecorder::Chunk>& chunks, double hz, double threshold,
                    double other_hz) {
    constexpr auto chunk_time =
        std::chrono::microseconds(MonitorRecorder::chunk_frames * 1'000'000 / MonitorRecorder::rate);
    ToneFound found;
    for (const auto& chunk : chunks) {
        const double amplitude = tone_amplitude(chunk.samples, 2, 0, hz, MonitorRecorder::rate);
        // A chunk is stamped once its last sample has been read, so its start lies one chunk
        // length earlier: 480 frames at 48000 Hz are 10 ms.
        if (amplitude > threshold && !found.heard_at) found.heard_at = chunk.arrived - chunk_time;
        if (amplitude > found.strongest) {
            // Both amplitudes are replaced together so that they describe the same chunk. The
            // threshold plays no part here, so strongest is filled in even when heard_at stays
            // empty.
            found.strongest = amplitude;
            found.other = tone_amplitude(chunk.samples, 2, 0, other_hz, MonitorRecorder::rate);
        }
    }
    return found;
}

}  // namespace ov::client::audio::testing
