/*
 * Wraps PulseAudio's main loop, context and stream in owning pointers whose deleters detach
 * callbacks before closing. Contexts and streams depend on the loop, so declare the loop first and
 * the stream last to have them released in reverse.
 */
#pragma once

#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>

#include <memory>

// Owned PulseAudio client handles.
namespace ov::client::audio {

struct PulseMainloopFree {
    void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
struct PulseContextRelease {
    void operator()(pa_context* context) const {
        // Cleared first because disconnecting changes the state and would otherwise call back into
        // user data that may be going away.
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};
struct PulseStreamRelease {
    void operator()(pa_stream* stream) const {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        // Drops only this handle's reference; the library frees the stream when the last one is
        // gone.
        pa_stream_unref(stream);
    }
};

using PulseMainloopPtr = std::unique_ptr<pa_mainloop, PulseMainloopFree>;
using PulseContextPtr = std::unique_ptr<pa_context, PulseContextRelease>;
using PulseStreamPtr = std::unique_ptr<pa_stream, PulseStreamRelease>;

}  // namespace ov::client::audio
