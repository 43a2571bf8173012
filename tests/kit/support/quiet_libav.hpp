#pragma once

extern "C" {
#include <libavutil/log.h>
}

namespace ov::kit::testing {

// The encoders' statistics at close and libavcodec's complaints about the
// broken streams tests feed it would bury a failure's message. Including
// this header silences libav for the whole test program.
inline const bool kQuietLibav = [] {
    av_log_set_level(AV_LOG_QUIET);
    return true;
}();

}  // namespace ov::kit::testing
