#pragma once

namespace ov::kit {

// From the first call on, libav's own messages (libavcodec, libavutil,
// libswscale and the encoders libavcodec wraps) of warning level and above
// go to the kit's log as warnings, one line each with libav's context in
// front; less severe ones, and any below a level set with av_log_set_level,
// are dropped. It holds for the whole process; the kit's encoder and decoder
// call it before they use libav.
void routeLibavLog();

}  // namespace ov::kit
