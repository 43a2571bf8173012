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
    if (!hasMonitors(display)) return wholeScreen(display);
    // The monitor capture takes for this id, so that input lands where the picture shows.
    const auto monitor = chooseMonitor(listMonitors(display), displayID);
    if (!monitor) return wholeScreen(display);
    return {double(monitor->x), double(monitor->y), double(monitor->width), double(monitor->height)};
}

}  // namespace ov::kit
