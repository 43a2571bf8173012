/*
 * Records the default output's monitor through PulseAudio's threaded main loop. connect() starts
 * the loop, brings up the context and creates the stream; record() connects that stream and waits
 * for it; close() takes everything down. record() uses the loop and the stream without checking
 * them, so it needs a connect() that succeeded. The library runs the static callbacks on the
 * loop's thread: state changes wake a waiting caller or report a loss, and recorded data goes
 * straight to the handler.
 */
#include "kit/audio/pulse_monitor_stream.hpp"

#include <pulse/error.h>

#include <cstdio>
#include <cstdlib>

#include "kit/l10n/localisation.hpp"
#include "kit/queue/sanitizer_hand_off.hpp"

namespace ov::kit {

namespace {

// The server's name for the monitor of whichever device is the default output.
constexpr const char* kDefaultMonitor = "@DEFAULT_MONITOR@";
// 10 ms, which at 48000 frames a second and 8 bytes a frame makes fragments of 3840 bytes.
constexpr pa_usec_t kFragmentUsec = 10'000;

constexpr pa_sample_spec kSampleSpec{PA_SAMPLE_FLOAT32NE, PulseMonitorStream::sampleRate,
                                     static_cast<std::uint8_t>(PulseMonitorStream::channels)};

}  // namespace

// The thread sanitizer does not see the loop's lock, which the library
// takes in its own code, on the loop's thread and on ours. Each stretch of
// ours under that lock tells it: it takes over from the stretch before and
// hands over to the next, whichever thread each runs on. The loop's thread
// holds the lock while it calls the callbacks.
class PulseMonitorStream::LockedStretch {
public:
    explicit LockedStretch(pa_threaded_mainloop* loop) : loop_(loop) { takeOver(loop_); }
    ~LockedStretch() { handOver(loop_); }
    LockedStretch(const LockedStretch&) = delete;
    LockedStretch& operator=(const LockedStretch&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

// The lock for threads other than the loop's own. Both sanitizer calls are made while the lock is
// held: after taking it and before giving it back.
class PulseMonitorStream::LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) {
        pa_threaded_mainloop_lock(loop_);
        takeOver(loop_);
    }
    ~LoopLock() {
        handOver(loop_);
        pa_threaded_mainloop_unlock(loop_);
    }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

PulseMonitorStream::~PulseMonitorStream() {
    close();
}

std::optional<SoundServerError> PulseMonitorStream::connect(Handlers handlers) {
    using Kind = SoundServerError::Kind;
    handlers_ = std::move(handlers);
    loop_.reset(pa_threaded_mainloop_new());
    // There is no context yet to ask for an error code, hence the fixed one.
    if (!loop_) return SoundServerError(Kind::connect, PA_ERR_INTERNAL);
    pa_threaded_mainloop_set_name(loop_.get(), "orvane.audio.in");
    context_.reset(pa_context_new(pa_threaded_mainloop_get_api(loop_.get()), "Orvane"));
    if (!context_) return SoundServerError(Kind::connect, PA_ERR_INTERNAL);
    pa_context_set_state_callback(context_.get(), &contextStateChanged, this);
    // NOAUTOSPAWN makes a missing server a failure instead of having the library start one.
    if (pa_context_connect(context_.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return SoundServerError(Kind::connect, pa_context_errno(context_.get()));

    // The steps above need no lock because the loop's thread does not exist yet. Taking it before
    // the start holds back the new thread's callbacks until waitLocked() lets go.
    LoopLock lock(loop_.get());
    if (pa_threaded_mainloop_start(loop_.get()) < 0) return SoundServerError(Kind::connect, PA_ERR_INTERNAL);
    // A context that failed or terminated will not become ready, so that ends the wait too; the
    // test below tells the outcomes apart.
    waitLocked([this] {
        const pa_context_state_t state = pa_context_get_state(context_.get());
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (pa_context_get_state(context_.get()) != PA_CONTEXT_READY)
        return SoundServerError(Kind::connect, pa_context_errno(context_.get()));

    pa_channel_map stereo;
    pa_channel_map_init_stereo(&stereo);
    // The name the person sees in the sound settings' list of recordings.
    const QByteArray name = L(QStringLiteral("Audio del sistema")).toUtf8();
    stream_.reset(pa_stream_new(context_.get(), name.constData(), &kSampleSpec, &stereo));
    if (!stream_) return SoundServerError(Kind::record, pa_context_errno(context_.get()));
    pa_stream_set_state_callback(stream_.get(), &streamStateChanged, this);
    pa_stream_set_read_callback(stream_.get(), &readable, this);
    return std::nullopt;
}

std::optional<SoundServerError> PulseMonitorStream::record() {
    using Kind = SoundServerError::Kind;
    LoopLock lock(loop_.get());
    if (closed_) return SoundServerError(Kind::record, PA_ERR_KILLED);
    pa_buffer_attr attributes{};
    // All ones leaves a value to the server. Only fragsize is chosen here; tlength, prebuf and
    // minreq concern playback.
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = static_cast<std::uint32_t>(-1);
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = static_cast<std::uint32_t>(-1);
    attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragmentUsec, &kSampleSpec));
    if (pa_stream_connect_record(stream_.get(), kDefaultMonitor, &attributes, PA_STREAM_ADJUST_LATENCY) < 0)
        return SoundServerError(Kind::record, pa_context_errno(context_.get()));
    waitLocked([this] {
        const pa_stream_state_t state = pa_stream_get_state(stream_.get());
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    // closed_ is tested first because close() disconnects the stream and the context, after which
    // their states no longer tell why the wait ended.
    if (closed_ || pa_stream_get_state(stream_.get()) != PA_STREAM_READY)
        return SoundServerError(Kind::record, closed_ ? PA_ERR_KILLED : pa_context_errno(context_.get()));
    // Until this is set reportLost() stays quiet, so a failure to start reaches the caller only as
    // the return value.
    recording_ = true;
    return std::nullopt;
}

void PulseMonitorStream::close() {
    if (!loop_) return;
    if (pa_threaded_mainloop_in_thread(loop_.get()) != 0) {
        std::fputs("Orvane: a system audio stream was closed on its own thread\n", stderr);
        std::abort();
    }
    {
        LoopLock lock(loop_.get());
        if (closed_) return;
        closed_ = true;
        if (stream_) {
            // Disconnecting changes the state of the stream and the context, so their callbacks
            // are removed first and cannot call into an object that is closing.
            pa_stream_set_state_callback(stream_.get(), nullptr, nullptr);
            pa_stream_set_read_callback(stream_.get(), nullptr, nullptr);
            // A stream that record() has not connected has nothing to disconnect.
            if (pa_stream_get_state(stream_.get()) != PA_STREAM_UNCONNECTED)
                pa_stream_disconnect(stream_.get());
        }
        if (context_) {
            pa_context_set_state_callback(context_.get(), nullptr, nullptr);
            pa_context_disconnect(context_.get());
        }
        pa_threaded_mainloop_signal(loop_.get(), 0);  // wakes a record() that waits
    }
    // Called after the lock is released: stopping waits for the loop's thread to end, and that
    // thread needs the lock to get there.
    pa_threaded_mainloop_stop(loop_.get());
}

template <class Done>
void PulseMonitorStream::waitLocked(Done done) {
    // Both state callbacks and close() use the same signal, so waking up does not tell what
    // happened and the conditions are tested again each time.
    while (!closed_ && !done()) {
        // The wait lets go of the lock until the loop's thread signals.
        handOver(loop_.get());
        pa_threaded_mainloop_wait(loop_.get());
        takeOver(loop_.get());
    }
}

void PulseMonitorStream::reportLost(std::int32_t status) {
    // A vanishing server can fail the context and the stream, each with its own callback; only the
    // first gets through. The handler runs on the loop's thread, where close() aborts, so it must
    // leave closing to another thread.
    if (!recording_ || closed_ || lostReported_) return;
    lostReported_ = true;
    if (handlers_.onLost) handlers_.onLost(SoundServerError(SoundServerError::Kind::lost, status));
}

void PulseMonitorStream::contextStateChanged(pa_context* context, void* self) {
    auto& stream = *static_cast<PulseMonitorStream*>(self);
    const LockedStretch stretch(stream.loop_.get());
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) stream.reportLost(pa_context_errno(context));
    // Good states are signalled as well, since connect() waits for READY.
    pa_threaded_mainloop_signal(stream.loop_.get(), 0);
}

void PulseMonitorStream::streamStateChanged(pa_stream* paStream, void* self) {
    auto& stream = *static_cast<PulseMonitorStream*>(self);
    const LockedStretch stretch(stream.loop_.get());
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(paStream)))
        stream.reportLost(pa_context_errno(stream.context_.get()));
    pa_threaded_mainloop_signal(stream.loop_.get(), 0);
}

void PulseMonitorStream::readable(pa_stream* paStream, std::size_t, void* self) {
    auto& stream = *static_cast<PulseMonitorStream*>(self);
    const LockedStretch stretch(stream.loop_.get());
    const void* data = nullptr;
    std::size_t size = 0;
    // Several fragments may be waiting, so this reads until the size is 0, meaning an empty
    // buffer, which must not be dropped. A hole has a size but no data and does need the drop. The
    // data stays valid only until then, so onData has to copy what it keeps.
    while (pa_stream_peek(paStream, &data, &size) == 0 && size > 0) {
        // A hole in the recording comes without data and is skipped.
        if (data != nullptr && stream.handlers_.onData)
            stream.handlers_.onData(std::span(static_cast<const std::byte*>(data), size));
        pa_stream_drop(paStream);
    }
}

}  // namespace ov::kit
