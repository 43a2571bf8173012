#pragma once

#include <cstdint>

struct _XDisplay;  // Xlib's Display

namespace ov::kit {

// A display's rectangle in the X screen's coordinates (origin at the top-left, y downwards).
struct DisplayBounds {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// The bounds of the display `displayID` names: the XRandR monitor whose name
// atom it is. An id no monitor has (one removed, or 0) names the monitor that
// capture falls back to for it, the first listed. Asked of the server on
// every call, so a change of resolution or layout shows at once. Without
// RandR monitors, the whole X screen.
DisplayBounds xDisplayBounds(_XDisplay* display, std::uint32_t displayID);

}  // namespace ov::kit
