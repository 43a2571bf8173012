#include "kit/input/x_display_bounds.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "kit/capture/x_monitors.hpp"

namespace ov::kit {

namespace {

DisplayBounds wholeScreen(Display* display) {
    const int screen = DefaultScreen(display);
    return {0, 0, static_cast<double>(DisplayWidth(display, screen)),
            static_cast<double>(DisplayHeight(display, screen))};
}

// Monitors came with RandR 1.5.
bool hasMonitors(Display* display) {
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    return XRRQueryExtension(display, &event, &error) && XRRQueryVersion(display, &major, &minor) &&
           (major > 1 || (major == 1 && minor >= 5));
}

}  // namespace

DisplayBounds xDisplayBounds(_XDisplay* display, std::uint32_t displayID) {
    if (displayID == 0 || !hasMonitors(display)) return wholeScreen(display);
    for (const XMonitor& m : listMonitors(display)) {
        if (m.id == displayID) return {double(m.x), double(m.y), double(m.width), double(m.height)};
    }
    return wholeScreen(display);
}

}  // namespace ov::kit
