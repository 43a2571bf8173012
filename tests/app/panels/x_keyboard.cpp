/*
 * Talks to an X server directly through Xlib, to inject a Return key press and to read one 32-bit
 * window property. Each function opens its own connection by display name and drops it on return,
 * so no state is shared between calls. What can't be reached or found comes back as false or an
 * empty optional.
 */
#include "tests/app/panels/x_keyboard.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <memory>

namespace ov::app::testing {
namespace {

// Lets unique_ptr close the connection on every early return; it skips the deleter when
// XOpenDisplay gave null.
struct CloseDisplay {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, CloseDisplay>;

}  // namespace

bool typeReturn(const std::string& display) {
    const DisplayHandle x(XOpenDisplay(display.c_str()));
    if (!x) return false;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(x.get(), &event, &error, &major, &minor)) return false;
    // XTEST sends keycodes, so the keysym goes through the server's own mapping; 0 means no key
    // carries Return.
    const KeyCode key = XKeysymToKeycode(x.get(), XK_Return);
    if (key == 0) return false;
    XTestFakeKeyEvent(x.get(), key, True, CurrentTime);
    XTestFakeKeyEvent(x.get(), key, False, CurrentTime);
    // Flushes both events and waits until the server has processed them.
    XSync(x.get(), False);
    return true;
}

std::optional<std::uint32_t> windowCardinal(const std::string& display, unsigned long window,
                                            const char* name) {
    const DisplayHandle x(XOpenDisplay(display.c_str()));
    if (!x) return std::nullopt;
    // With True no atom is created: a name the server has never seen yields None, so no window can
    // have that property.
    const Atom property = XInternAtom(x.get(), name, True);
    if (property == None) return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(x.get(), window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                                          &count, &remaining, &data);
    std::optional<std::uint32_t> value;
    // Xlib hands 32-bit items over as longs, sign-extended.
    if (status == Success && data && format == 32 && count == 1) {
        // On a 64-bit long, 0xFFFFFFFF arrives as 0xFFFFFFFFFFFFFFFF; the mask brings it back to
        // 32 bits.
        value = std::uint32_t(*reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFUL);
    }
    if (data) XFree(data);
    return value;
}

}  // namespace ov::app::testing
