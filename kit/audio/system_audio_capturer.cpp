/*
 * Owns one monitor stream at a time and carries its audio from the stream's thread to a serial
 * queue, where it is converted and handed to the owner. start() puts a new stream in place and
 * waits for it to record; stop(), the destructor and a loss take it out under lock_ and close it
 * after releasing the lock. stopped_ is never cleared, which makes a stop final.
 */
#include "kit/audio/system_audio_capturer.hpp"

#include <utility>

#include "kit/audio/audio_sample_buffer.hpp"
#include "kit/audio/pulse_monitor_stream.hpp"

namespace ov::kit {

namespace {

constexpr AudioFormat kRecordedFormat{
    .isFloat = true,
    .nonInterleaved = false,
    .bitsPerChannel = 32,
    .channelsPerFrame = PulseMonitorStream::channels,
    .sampleRate = PulseMonitorStream::sampleRate,
};
constexpr std::size_t kBytesPerFrame = PulseMonitorStream::channels * sizeof(float);

}  // namespace

SystemAudioCapturer::SystemAudioCapturer() = default;

SystemAudioCapturer::~SystemAudioCapturer() {
    // Streams waiting on the queue to be closed are closed as the queue drops them.
    queue_.stop();
    std::shared_ptr<PulseMonitorStream> stream;
    {
        std::lock_guard guard(lock_);
        stopped_ = true;
        stream = std::move(stream_);
    }
    if (stream) stream->close();
}

void SystemAudioCapturer::setOnSamples(OnSamples onSamples) {
    std::lock_guard guard(callbackLock_);
    onSamples_ = std::move(onSamples);
}

void SystemAudioCapturer::setOnStop(OnStop onStop) {
    std::lock_guard guard(callbackLock_);
    onStop_ = std::move(onStop);
}

std::optional<SoundServerError> SystemAudioCapturer::start() {
    auto stream = std::make_shared<PulseMonitorStream>();
    // The stream stores these handlers, so a shared pointer in them would keep it alive through
    // itself.
    const std::weak_ptr<PulseMonitorStream> weak = stream;
    PulseMonitorStream::Handlers handlers{
        .onData = [this](std::span<const std::byte> bytes) { received(bytes); },
        .onLost = [this, weak](const SoundServerError& error) { lost(weak, error); },
    };
    if (auto failure = stream->connect(std::move(handlers))) return failure;

    std::shared_ptr<PulseMonitorStream> replaced;
    {
        std::lock_guard guard(lock_);
        if (stopped_) return std::nullopt;  // stopped before anything started
        // Put in place before record() blocks, so that a stop() on another thread finds the stream
        // and can end the wait by closing it.
        replaced = std::exchange(stream_, stream);
    }
    if (replaced) replaced->close();

    std::optional<SoundServerError> failure = stream->record();
    bool stopped = false;
    {
        std::lock_guard guard(lock_);
        stopped = stopped_;
        // Another start() may have replaced the stream meanwhile, and that one must stay.
        if (failure && stream_ == stream) stream_.reset();
    }
    if (stopped) {
        // stop() came while the server was starting the recording.
        stream->close();
        // Any failure is dropped too, as a close() during record() makes it return PA_ERR_KILLED.
        return std::nullopt;
    }
    return failure;
}

void SystemAudioCapturer::stop() {
    std::shared_ptr<PulseMonitorStream> stream;
    {
        std::lock_guard guard(lock_);
        stopped_ = true;
        stream = std::move(stream_);
    }
    if (stream) queue_.async([stream = std::move(stream)] { stream->close(); });
}

void SystemAudioCapturer::received(std::span<const std::byte> bytes) {
    {
        std::lock_guard guard(callbackLock_);
        if (!onSamples_) return;
    }
    // The bytes are the sound library's and last only for this call, so the task takes a copy.
    queue_.async([this, copy = std::vector<std::byte>(bytes.begin(), bytes.end())] { deliver(copy); });
}

void SystemAudioCapturer::deliver(const std::vector<std::byte>& bytes) {
    OnSamples onSamples;
    {
        std::lock_guard guard(callbackLock_);
        // Copied so that it runs without the lock and may itself replace the callbacks.
        onSamples = onSamples_;
    }
    if (!onSamples) return;
    // 3840 bytes at 8 a frame give 480 frames; an incomplete last frame is cut off.
    const auto audio = interleaved({kRecordedFormat, bytes.size() / kBytesPerFrame, {bytes}});
    if (!audio || audio->samples.empty()) return;
    onSamples(audio->samples, audio->sampleRate, audio->channels);
}

void SystemAudioCapturer::lost(const std::weak_ptr<PulseMonitorStream>& stream,
                               const SoundServerError& error) {
    // Closing on the stream's own thread would abort, so the work moves to the queue.
    queue_.async([this, stream, error] {
        std::shared_ptr<PulseMonitorStream> current;
        {
            std::lock_guard guard(lock_);
            // The null test matters: an expired weak pointer also yields null and would match an
            // empty stream_.
            if (stream_ == nullptr || stream_ != stream.lock()) return;  // stopped or replaced meanwhile
            current = std::move(stream_);
        }
        current->close();
        OnStop onStop;
        {
            std::lock_guard guard(callbackLock_);
            onStop = onStop_;
        }
        if (onStop) onStop(error);
    });
}

}  // namespace ov::kit
