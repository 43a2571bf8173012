#include "kit/input/x_display_bounds.hpp"

#include <X11/Xlib.h>

#include "kit/capture/x_monitors.hpp"

namespace ov::kit {

namespace {

DisplayBounds wholeScreen(Display* display) {
    const int screen = DefaultScreen(display);
    return {0, 0, static_cast<double>(DisplayWidth(display, screen)),
            static_cast<double>(DisplayHeight(display, screen))};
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
