#include "client/audio/pulse_output.hpp"

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>
#include <pulse/sample.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "client/audio/from_stereo48.hpp"
#include "client/audio/pulse_handles.hpp"
#include "proto/base/log.hpp"

namespace ov::client::audio {

namespace {

// Server-side buffering asked for the stream: the server's default would
// hold about two seconds.
constexpr pa_usec_t target_latency_us = 40'000;
constexpr pa_usec_t request_size_us = 10'000;

Error layer_error(pa_context* context) {
    return Error("salida de sonido", Error(pa_strerror(pa_context_errno(context))));
}

// Why the connection to the sound server failed. A refusal means that no
// server listens where the client looked (none runs for this session, or
// none at PULSE_SERVER): said in the program's own words.
Error connect_error(pa_context* context) {
    if (pa_context_errno(context) == PA_ERR_CONNECTIONREFUSED) {
        return Error("no hay ningún servidor de sonido en marcha");
    }
    return layer_error(context);
}

// The default sink's format, as the server reports it.
struct SinkFormat {
    pa_sample_spec spec{};
    pa_channel_map map{};
};

struct SinkQuery {
    bool done = false;
    std::string default_sink;
    std::optional<SinkFormat> format;
};

// Everything the data callback touches; lives on the output thread's stack
// for as long as the stream.
struct Feed {
    std::shared_ptr<Jitter> jitter;
    FromStereo48 converter;
    std::size_t frame_bytes;
};

void on_writable(pa_stream* stream, std::size_t wanted, void* userdata) {
    auto& feed = *static_cast<Feed*>(userdata);
    while (wanted >= feed.frame_bytes) {
        void* data = nullptr;
        std::size_t size = wanted;
        if (pa_stream_begin_write(stream, &data, &size) < 0 || data == nullptr) return;
        size = std::min(size, wanted);
        size -= size % feed.frame_bytes;
        if (size == 0) {
            pa_stream_cancel_write(stream);
            return;
        }
        feed.converter.fill(*feed.jitter, std::span(static_cast<float*>(data), size / sizeof(float)));
        if (pa_stream_write(stream, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        wanted -= size;
    }
}

void on_stream_state(pa_stream* stream, void* userdata) {
    const bool& playing = *static_cast<bool*>(userdata);
    if (playing && pa_stream_get_state(stream) == PA_STREAM_FAILED) {
        log::warn("sound output", {{"error", pa_strerror(pa_context_errno(pa_stream_get_context(stream)))}});
    }
}

// Runs the loop until `done` holds; false when stop was asked for or the
// loop broke first.
template <class Done>
bool run_until(pa_mainloop* loop, const OutputLink& link, Done done) {
    while (!done()) {
        if (link.stop_requested() || pa_mainloop_iterate(loop, 1, nullptr) < 0) return false;
    }
    return true;
}

Result<SinkFormat> default_sink_format(pa_mainloop* loop, pa_context* context, const OutputLink& link) {
    SinkQuery query;
    auto on_server = [](pa_context*, const pa_server_info* info, void* userdata) {
        auto& q = *static_cast<SinkQuery*>(userdata);
        if (info != nullptr && info->default_sink_name != nullptr) q.default_sink = info->default_sink_name;
        q.done = true;
    };
    pa_operation_unref(pa_context_get_server_info(context, on_server, &query));
    if (!run_until(loop, link, [&] { return query.done; })) return layer_error(context);
    if (query.default_sink.empty()) return Error("no hay salida de sonido");

    query.done = false;
    auto on_sink = [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
        auto& q = *static_cast<SinkQuery*>(userdata);
        if (eol != 0) {
            q.done = true;
        } else if (info != nullptr) {
            q.format = SinkFormat{info->sample_spec, info->channel_map};
        }
    };
    pa_operation_unref(
        pa_context_get_sink_info_by_name(context, query.default_sink.c_str(), on_sink, &query));
    if (!run_until(loop, link, [&] { return query.done; })) return layer_error(context);
    if (!query.format) return Error("no hay salida de sonido");
    return *query.format;
}

}  // namespace

void play_on_default_device(OutputLink& link, std::shared_ptr<Jitter> jitter) {
    PulseMainloopPtr loop(pa_mainloop_new());
    if (!loop) return link.report(Error("salida de sonido", Error("PulseAudio sin memoria")));
    pa_mainloop* raw_loop = loop.get();
    if (!link.set_waker([raw_loop] { pa_mainloop_wakeup(raw_loop); })) return;
    struct ForgetWaker {
        OutputLink& link;
        ~ForgetWaker() { link.clear_waker(); }
    } forget_waker{link};

    PulseContextPtr context(pa_context_new(pa_mainloop_get_api(raw_loop), "Orvane"));
    if (!context) return link.report(Error("salida de sonido", Error("PulseAudio sin memoria")));
    if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return link.report(connect_error(context.get()));
    }
    const bool connected = run_until(raw_loop, link, [&] {
        const pa_context_state_t state = pa_context_get_state(context.get());
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!connected || pa_context_get_state(context.get()) != PA_CONTEXT_READY) {
        return link.report(connect_error(context.get()));
    }

    auto sink = default_sink_format(raw_loop, context.get(), link);
    if (!sink.ok()) return link.report(std::move(sink).error());

    // Samples are handed over as floats at the sink's own rate and channel
    // layout; the server converts to the device's sample type.
    pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, sink->spec.rate, sink->spec.channels};
    // The callbacks' state outlives the stream.
    Feed feed{std::move(jitter), FromStereo48(spec.channels, spec.rate), pa_frame_size(&spec)};
    bool playing = false;
    PulseStreamPtr stream(pa_stream_new(context.get(), "Orvane", &spec, &sink->map));
    if (!stream) return link.report(layer_error(context.get()));
    pa_stream_set_write_callback(stream.get(), on_writable, &feed);
    pa_stream_set_state_callback(stream.get(), on_stream_state, &playing);

    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(target_latency_us, &spec));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(request_size_us, &spec));
    attr.fragsize = static_cast<std::uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING);
    if (pa_stream_connect_playback(stream.get(), nullptr, &attr, flags, nullptr, nullptr) < 0) {
        return link.report(layer_error(context.get()));
    }
    const bool ready = run_until(raw_loop, link, [&] {
        const pa_stream_state_t state = pa_stream_get_state(stream.get());
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (!ready || pa_stream_get_state(stream.get()) != PA_STREAM_READY) {
        return link.report(layer_error(context.get()));
    }

    playing = true;
    link.report({});
    run_until(raw_loop, link, [] { return false; });
    // The stream goes first, then the context and the loop.
}

}  // namespace ov::client::audio
