#include "kit/input/x_connection.hpp"

#include <X11/Xlib.h>

#include <mutex>
#include <unordered_set>

namespace ov::kit {

namespace {

// Xlib reports a lost server to one handler for the whole process, whose
// default ends the process. Ours lets our own connections go on (their exit
// handler marks them lost) and passes every other connection to the handler
// that was there before.
struct LostServerHandler {
    std::mutex mutex;
    std::unordered_set<Display*> ours;
    XIOErrorHandler previous = nullptr;
};

LostServerHandler& lostServerHandler() {
    static LostServerHandler handler;
    return handler;
}

int onIOError(Display* display) {
    LostServerHandler& handler = lostServerHandler();
    XIOErrorHandler previous = nullptr;
    {
        const std::lock_guard lock(handler.mutex);
        if (handler.ours.contains(display)) return 0;
        previous = handler.previous;
    }
    return previous ? previous(display) : 0;
}

void registerOurs(Display* display) {
    static std::once_flag installed;
    std::call_once(installed, [] {
        LostServerHandler& handler = lostServerHandler();
        const std::lock_guard lock(handler.mutex);
        handler.previous = XSetIOErrorHandler(&onIOError);
    });
    LostServerHandler& handler = lostServerHandler();
    const std::lock_guard lock(handler.mutex);
    handler.ours.insert(display);
}

void forgetOurs(Display* display) {
    LostServerHandler& handler = lostServerHandler();
    const std::lock_guard lock(handler.mutex);
    handler.ours.erase(display);
}

}  // namespace

std::unique_ptr<XConnection> XConnection::open(const std::string& name) {
    Display* display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    if (!display) return nullptr;
    return std::unique_ptr<XConnection>(new XConnection(display));
}

XConnection::XConnection(_XDisplay* display) : display_(display) {
    registerOurs(display_);
    XSetIOErrorExitHandler(display_, &XConnection::onLost, this);
}

XConnection::~XConnection() {
    XCloseDisplay(display_);
    forgetOurs(display_);
}

void XConnection::onLost(_XDisplay*, void* self) {
    static_cast<XConnection*>(self)->lost_ = true;
}

}  // namespace ov::kit
