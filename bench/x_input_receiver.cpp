/*
 * Covers the X screen with a window that takes the input focus, then blocks until input reaches
 * it. The constructor finishes the whole setup, so `waitForInput` can be called as soon as `open`
 * has returned a receiver.
 */
#include "bench/x_input_receiver.hpp"

#include <X11/Xlib.h>

namespace ov::bench {

std::unique_ptr<XInputReceiver> XInputReceiver::open(const std::string& xDisplay) {
    Display* display = XOpenDisplay(xDisplay.c_str());
    if (!display) return nullptr;
    return std::unique_ptr<XInputReceiver>(new XInputReceiver(display));
}

XInputReceiver::XInputReceiver(_XDisplay* display) : display_(display) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = PointerMotionMask | KeyPressMask | StructureNotifyMask;
    const int screen = DefaultScreen(display_);
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, DisplayWidth(display_, screen),
                            DisplayHeight(display_, screen), 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(display_, window_);
    XEvent event;
    // X refuses the focus to a window that is not viewable, so the mapping has to be confirmed
    // before asking for it.
    do {
        XWindowEvent(display_, window_, StructureNotifyMask, &event);
    } while (event.type != MapNotify);
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    // True discards the events already queued, so input from before this point does not end the
    // first wait.
    XSync(display_, True);
}

XInputReceiver::~XInputReceiver() {
    XCloseDisplay(display_);
}

void XInputReceiver::waitForInput() {
    XEvent event;
    do {
        XNextEvent(display_, &event);
    } while (event.type != MotionNotify && event.type != KeyPress);
}

}  // namespace ov::bench
