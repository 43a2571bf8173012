#include "tests/app/host/x_pointer.hpp"

#include <X11/Xlib.h>

namespace ov::app::testing {

std::pair<int, int> pointerPosition(const std::string& display) {
    Display* connection = XOpenDisplay(display.c_str());
    if (!connection) return {-1, -1};
    Window root = 0;
    Window child = 0;
    int x = -1;
    int y = -1;
    int windowX = 0;
    int windowY = 0;
    unsigned int mask = 0;
    XQueryPointer(connection, DefaultRootWindow(connection), &root, &child, &x, &y, &windowX, &windowY,
                  &mask);
    XCloseDisplay(connection);
    return {x, y};
}

}  // namespace ov::app::testing
