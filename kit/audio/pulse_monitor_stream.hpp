#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "kit/audio/pulse_handles.hpp"
#include "kit/audio/sound_server_error.hpp"

namespace ov::kit {

// A recording of what the default output device plays, taken from the
// sound server's monitor of that device as 48 kHz stereo 32-bit float. It
// has its own connection to the server and its own thread, which runs the
// handlers. The server is the user's, or the one PULSE_SERVER names.
class PulseMonitorStream {
public:
    static constexpr std::uint32_t sampleRate = 48000;
    static constexpr std::uint32_t channels = 2;

    struct Handlers {
        // Each fragment recorded: interleaved samples in the machine's byte order.
        std::function<void(std::span<const std::byte>)> onData;
        // Once, when the server or the connection ends a recording that had started.
        std::function<void(const SoundServerError&)> onLost;
    };

    PulseMonitorStream() = default;
    // Closes.
    ~PulseMonitorStream();

    PulseMonitorStream(const PulseMonitorStream&) = delete;
    PulseMonitorStream& operator=(const PulseMonitorStream&) = delete;

    // Connects to the sound server and prepares the stream, which records
    // nothing yet; waits for the server's answer.
    std::optional<SoundServerError> connect(Handlers handlers);

    // Starts recording; waits until the server records or refuses, or until
    // close() is called.
    std::optional<SoundServerError> record();

    // Ends the recording and the connection, and waits for the stream's
    // thread. A record() waiting on another thread returns. Idempotent; any
    // thread but the stream's own (where it would wait for itself, which
    // aborts the program).
    void close();

private:
    class LockedStretch;
    class LoopLock;

    static void contextStateChanged(pa_context* context, void* self);
    static void streamStateChanged(pa_stream* stream, void* self);
    static void readable(pa_stream* stream, std::size_t bytes, void* self);

    // With the loop locked: waits until `done()` holds or the stream is closed.
    template <class Done>
    void waitLocked(Done done);
    // On the stream's thread: tells onLost, once, if a recording runs.
    void reportLost(std::int32_t status);

    Handlers handlers_;
    PulseThreadedMainloopPtr loop_;  // before the handles, so it is released after them
    PulseContextPtr context_;
    PulseStreamPtr stream_;
    // Guarded by the loop's lock.
    bool closed_ = false;
    bool recording_ = false;
    bool lostReported_ = false;
};

}  // namespace ov::kit
