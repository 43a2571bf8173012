#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "kit/audio/sound_server_error.hpp"
#include "kit/queue/serial_queue.hpp"

namespace ov::kit {

class PulseMonitorStream;

// Records what this machine plays (the sound server's monitor of the default
// output device) and hands it on as interleaved 32-bit float samples with
// their rate and channel count: 48 kHz stereo. Owners make a new capturer
// for every run, set the callbacks, start it, and stop it when done.
class SystemAudioCapturer {
public:
    using OnSamples =
        std::function<void(std::span<const float> samples, std::uint32_t sampleRate, std::uint32_t channels)>;
    using OnStop = std::function<void(const SoundServerError& error)>;

    SystemAudioCapturer();
    // Ends any recording at once. Not from the capturer's own callbacks.
    ~SystemAudioCapturer();

    SystemAudioCapturer(const SystemAudioCapturer&) = delete;
    SystemAudioCapturer& operator=(const SystemAudioCapturer&) = delete;

    // Each recorded buffer, in order, on the capturer's queue ("orvane.audio").
    // Nothing is converted while no callback is set. May be replaced at any time.
    void setOnSamples(OnSamples onSamples);
    // Told on the capturer's queue when the sound server ends the current
    // recording by itself, or is lost. May be replaced at any time.
    void setOnStop(OnStop onStop);

    // Starts recording; blocks until the sound server records or refuses,
    // so it is called from a worker thread, never the main thread. A stop()
    // before or during start() is honoured: start() then records nothing,
    // leaves no stream behind and reports no error. Starting a running
    // capturer replaces its recording.
    std::optional<SoundServerError> start();

    // Ends the recording; returns at once and the stream is closed shortly
    // after, on the capturer's queue. For good: a later start() records nothing.
    void stop();

private:
    // On the stream's thread.
    void received(std::span<const std::byte> bytes);
    void lost(const std::weak_ptr<PulseMonitorStream>& stream, const SoundServerError& error);
    // On the queue.
    void deliver(const std::vector<std::byte>& bytes);

    std::mutex lock_;  // guards stream_ and stopped_
    std::shared_ptr<PulseMonitorStream> stream_;
    bool stopped_ = false;

    std::mutex callbackLock_;
    OnSamples onSamples_;
    OnStop onStop_;

    SerialQueue queue_{"orvane.audio"};  // stopped first, in the destructor
};

}  // namespace ov::kit
