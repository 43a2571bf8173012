#pragma once

#include <QSize>
#include <functional>
#include <string>

#include "testing/glass/glass_screen.hpp"
#include "testing/peers/viewer_process.hpp"

namespace ov::testing {

struct GlassViewerOptions {
    // The viewer's private Xvfb screen, as Xvfb's WxHxD.
    std::string screen = "1920x1080x24";
    // The size of the window that shows the pictures, at the screen's top
    // left corner; the whole screen when empty.
    QSize window;
    // Runs on the GUI thread after each painted picture has been reported.
    std::function<void(const PaintedFrame&, ViewerChild&)> after_paint;
    // Runs on the decoder's thread for each decoded picture, with the frame
    // number it shows and the instants known so far.
    std::function<void(const kit::DecodedFrame&, const PaintedFrame&, ViewerChild&)> after_decode;
};

// The main function of a viewer's process that shows what it receives: a
// private Xvfb with the viewer's screen (decoder and display sink) on it.
// Reports "painted <sequence> <number, or - for none> <captured> <arrived>
// <decoded> <painted>" (nanoseconds of CLOCK_MONOTONIC) for each picture it
// paints.
int run_glass_viewer(ViewerChild& child, const GlassViewerOptions& options = {});

}  // namespace ov::testing
