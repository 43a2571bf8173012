#pragma once

namespace ov::kit {

// Libav's own messages (libavcodec, libavutil, libswscale and the encoders
// libavcodec wraps) of warning level and above go to the kit's log as
// warnings, one line each with libav's context in front; less severe ones,
// and any below a level set with av_log_set_level, are dropped. It holds for
// the whole process from the moment this code is loaded, before the
// program's main runs; the kit's encoder and decoder call it, which brings
// this code into every program that uses them. Calls after the first do nothing.
void routeLibavLog();

}  // namespace ov::kit
