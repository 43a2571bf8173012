#pragma once

#include "bench/viewer_process.hpp"

namespace ov::bench {

// The viewer's process of the glass-to-glass benchmark: a private full-HD
// Xvfb with the viewer's screen on it (decoder and display sink). Reports
// "painted <sequence> <number, or - for none> <captured> <arrived>
// <decoded> <painted>" (nanoseconds of CLOCK_MONOTONIC) for each picture it
// paints.
int run_glass_viewer(ViewerChild& child);

}  // namespace ov::bench
