/*
 * Paints on an X server's root window and changes its monitor layout over a connection of its own.
 * The drawing calls and the monitor split end in XSync, so their requests have been processed when
 * they return and another client can look at the result. The constructor does not report a failed
 * connection: callers must check get() before they use anything else.
 */
#include "tests/kit/support/x_client.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>

namespace ov::kit::testing {

// Each channel wraps at 256 and follows its own formula, so shifted or swapped pixels tend to
// show. At (10, 4): r = 70 + 12 = 82, g = 10 ^ 4 = 14, b = 40 / 5 = 8, which gives 0x520e08.
std::uint32_t patternPixel(int x, int y) {
    const std::uint32_t r = (x * 7 + y * 3) & 0xff;
    const std::uint32_t g = (x ^ y) & 0xff;
    const std::uint32_t b = (x * y / 5) & 0xff;
    return r << 16 | g << 8 | b;
}

// unique_ptr calls this only for a non-null pointer, so a failed XOpenDisplay is never closed.
void XClient::DisplayClose::operator()(_XDisplay* display) const {
    XCloseDisplay(display);
}

XClient::XClient(const std::string& name) : display_(XOpenDisplay(name.c_str())) {}

XClient::~XClient() = default;

unsigned long XClient::root() const {
    return DefaultRootWindow(get());
}

void XClient::fill(int x, int y, int width, int height, std::uint32_t rgb) {
    GC gc = XCreateGC(get(), root(), 0, nullptr);
    XSetForeground(get(), gc, rgb);
    XFillRectangle(get(), root(), gc, x, y, width, height);
    XFreeGC(get(), gc);
    XSync(get(), False);
}

void XClient::drawPattern(int x, int y, int width, int height) {
    Visual* visual = DefaultVisual(get(), DefaultScreen(get()));
    // Must come from malloc, as XDestroyImage releases it with free.
    auto* pixels = static_cast<char*>(std::malloc(static_cast<std::size_t>(width) * height * 4));
    // The final 0 lets Xlib work out the row length: 32 bits per pixel, so width * 4 bytes,
    // matching the allocation. Depth 24 must equal the root window's depth, or the server rejects
    // XPutImage.
    XImage* image = XCreateImage(get(), visual, 24, ZPixmap, 0, pixels, width, height, 32, 0);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column)
            XPutPixel(image, column, row, patternPixel(column, row));
    }
    GC gc = XCreateGC(get(), root(), 0, nullptr);
    XPutImage(get(), root(), gc, image, 0, 0, x, y, width, height);
    XFreeGC(get(), gc);
    XDestroyImage(image);  // frees the pixels too
    XSync(get(), False);
}

void XClient::splitIntoTwoMonitors() {
    XRRScreenResources* resources = XRRGetScreenResources(get(), root());
    // The assignment below overwrites the whole struct, so it hands left->outputs back in to keep
    // the array allocated along with it.
    XRRMonitorInfo* left = XRRAllocateMonitor(get(), 1);
    *left = XRRMonitorInfo{
        XInternAtom(get(), "LEFT", False), False, False, 1, 0, 0, 1920, 1080, 508, 286, left->outputs};
    left->outputs[0] = resources->outputs[0];
    XRRSetMonitor(get(), root(), left);
    // Starts at x = 1920, where LEFT ends, and has no output of its own: 1920 + 1280 = 3200.
    XRRMonitorInfo* right = XRRAllocateMonitor(get(), 0);
    *right = XRRMonitorInfo{
        XInternAtom(get(), "RIGHT", False), True, False, 0, 1920, 0, 1280, 720, 340, 190, right->outputs};
    XRRSetMonitor(get(), root(), right);
    XSync(get(), False);
    XRRFreeMonitors(left);
    XRRFreeMonitors(right);
    XRRFreeScreenResources(resources);
}

// Creates the atom if the server does not know it yet. Atoms are 32 bits wide in the X protocol,
// so the cast loses nothing.
std::uint32_t XClient::atom(const char* name) {
    return static_cast<std::uint32_t>(XInternAtom(get(), name, False));
}

}  // namespace ov::kit::testing
