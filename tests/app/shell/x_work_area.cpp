/*
 * Publishes a usable screen area by writing _NET_WORKAREA on the X root window.
 */
#include "tests/app/shell/x_work_area.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ov::app::testing {

bool setWorkArea(const std::string& display, const QRect& area) {
    ::Display* x = XOpenDisplay(display.c_str());
    if (!x) return false;
    // Xlib takes property data of format 32 as an array of long, even where long has 64 bits.
    const long value[] = {area.x(), area.y(), area.width(), area.height()};
    XChangeProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(value), 4);
    XCloseDisplay(x);
    return true;
}

}  // namespace ov::app::testing
