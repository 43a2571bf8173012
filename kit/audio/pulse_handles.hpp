#pragma once

#include <pulse/context.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <memory>

// Owned sound-server (PulseAudio) client handles. Disconnecting and stopping
// the loop is the owner's business; these only release.
namespace ov::kit {

struct PulseThreadedMainloopFree {
    void operator()(pa_threaded_mainloop* loop) const { pa_threaded_mainloop_free(loop); }
};
struct PulseContextUnref {
    void operator()(pa_context* context) const { pa_context_unref(context); }
};
struct PulseStreamUnref {
    void operator()(pa_stream* stream) const { pa_stream_unref(stream); }
};

using PulseThreadedMainloopPtr = std::unique_ptr<pa_threaded_mainloop, PulseThreadedMainloopFree>;
using PulseContextPtr = std::unique_ptr<pa_context, PulseContextUnref>;
using PulseStreamPtr = std::unique_ptr<pa_stream, PulseStreamUnref>;

}  // namespace ov::kit
