/*
 * Each call opens an X connection of its own, asks the root window for the pointer and closes the
 * connection again, so no state is kept between calls.
 */
#include "tests/app/host/x_pointer.hpp"

#include <X11/Xlib.h>

namespace ov::app::testing {
namespace {

struct PointerQuery {
    int x = -1;
    int y = -1;
    unsigned int mask = 0;
};

PointerQuery queryPointer(const std::string& display) {
    PointerQuery query;
    Display* connection = XOpenDisplay(display.c_str());
    // The untouched defaults carry the failure: position (-1, -1), and a zero mask that
    // firstButtonHeld() reads as not held.
    if (!connection) return query;
    Window root = 0;
    Window child = 0;
    int windowX = 0;
    int windowY = 0;
    XQueryPointer(connection, DefaultRootWindow(connection), &root, &child, &query.x, &query.y, &windowX,
                  &windowY, &query.mask);
    XCloseDisplay(connection);
    return query;
}

}  // namespace

std::pair<int, int> pointerPosition(const std::string& display) {
    const PointerQuery query = queryPointer(display);
    return {query.x, query.y};
}

bool firstButtonHeld(const std::string& display) {
    return (queryPointer(display).mask & Button1Mask) != 0;
}

}  // namespace ov::app::testing
