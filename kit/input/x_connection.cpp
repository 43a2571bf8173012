#include "kit/input/x_connection.hpp"

#include <X11/Xlib.h>

namespace ov::kit {

std::unique_ptr<XConnection> XConnection::open(const std::string& name) {
    Display* display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    if (!display) return nullptr;
    return std::unique_ptr<XConnection>(new XConnection(display));
}

XConnection::XConnection(_XDisplay* display) : display_(display) {
    // Xlib's default ends the process when the server goes away.
    XSetIOErrorExitHandler(display_, &XConnection::onLost, this);
}

XConnection::~XConnection() {
    XCloseDisplay(display_);
}

void XConnection::onLost(_XDisplay*, void* self) {
    static_cast<XConnection*>(self)->lost_ = true;
}

}  // namespace ov::kit
