/*
 * Moves the pointer and reads it back in screen coordinates, on a connection opened and closed
 * within each call. An unreachable server makes movePointer() do nothing, without a sign to the
 * caller.
 */
#include "tests/e2e/x_pointer.hpp"

// Xlib after Qt: its macros would clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <memory>

namespace ov::testing {
namespace {

struct CloseDisplay {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

using Connection = std::unique_ptr<Display, CloseDisplay>;

}  // namespace

void movePointer(const std::string& display, const QPoint& to) {
    const Connection x(XOpenDisplay(display.c_str()));
    if (!x) return;
    XTestFakeMotionEvent(x.get(), DefaultScreen(x.get()), to.x(), to.y(), CurrentTime);
    // The move is handled before this returns, so a later pointerPosition() on another connection
    // sees it.
    XSync(x.get(), False);
}

std::optional<QPoint> pointerPosition(const std::string& display) {
    const Connection x(XOpenDisplay(display.c_str()));
    if (!x) return std::nullopt;
    Window root = None, child = None;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int buttons = 0;
    // False means the pointer is on another screen than this root.
    if (!XQueryPointer(x.get(), DefaultRootWindow(x.get()), &root, &child, &rootX, &rootY, &windowX, &windowY,
                       &buttons))
        return std::nullopt;
    return QPoint(rootX, rootY);
}

}  // namespace ov::testing
