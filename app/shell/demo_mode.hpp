#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <optional>

#include "app/theme/palette.hpp"
#include "app/viewer/viewer_session.hpp"
#include "kit/frames/pixel_buffer.hpp"

namespace ov::app {

// How the process's environment shapes this run: demo mode ("OV_DEMO"
// present, whatever its value) with its appearance, remote screen and
// sound, and a session to open at launch ("OV_DEMO_SESSION", demo mode or
// not). The host service reads its own demo variables.
struct DemoMode {
    bool enabled = false;
    // Only nine ASCII digits are taken; anything else opens nothing.
    std::optional<QString> openSession;
    // "dark" or "light" exactly; any other value follows the desktop.
    std::optional<Appearance> appearance;
    // The image shown as the remote screen of every demo session.
    std::optional<QString> screenPath;
    bool audio = false;

    static DemoMode read(const QProcessEnvironment& environment);
    // This process's, read once.
    static const DemoMode& current();

    // What the viewer sessions of this run show in demo mode.
    ViewerDemo viewer() const;
};

// The still picture in the image file at `path`, as 32-bit BGRA; empty when
// the file is missing or no image.
kit::PixelBuffer loadDemoScreen(const QString& path);

}  // namespace ov::app
