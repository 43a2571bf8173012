#include "kit/x11/x_connection.hpp"

#include <X11/Xlib.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace ov::kit {

// Xlib's error handlers are per process: these look the display up among
// our connections and pass everything else to the handler installed before.
// The table is never destroyed: a connection may still close, and report
// errors, on a thread that runs on while the process exits.
struct XConnectionHandlers {
    struct Table {
        std::mutex mutex;
        std::map<Display*, XConnection*> connections;
    };

    static Table& table() {
        static Table* const table = new Table();
        return *table;
    }

    static XErrorHandler previousError;
    static XIOErrorHandler previousIOError;

    static void installOnce() {
        static std::once_flag once;
        std::call_once(once, [] {
            previousError = XSetErrorHandler(&onProtocolError);
            previousIOError = XSetIOErrorHandler(&onIOError);
        });
    }

    static XConnection* find(Display* display) {
        Table& known = table();
        std::lock_guard lock(known.mutex);
        const auto it = known.connections.find(display);
        return it == known.connections.end() ? nullptr : it->second;
    }

    static int onProtocolError(Display* display, XErrorEvent* event) {
        if (XConnection* connection = find(display)) {
            int none = 0;
            connection->protocolError_.compare_exchange_strong(none, event->error_code);
            return 0;
        }
        return previousError ? previousError(display, event) : 0;
    }

    // Returning lets Xlib go on to the connection's exit handler.
    static int onIOError(Display* display) {
        if (find(display)) return 0;
        if (previousIOError) return previousIOError(display);
        std::exit(1);  // what Xlib does for a connection without handlers
    }

    // Instead of exiting: the connection is marked lost and Xlib's calls on it return.
    static void onIOErrorExit(Display* display, void*) {
        if (XConnection* connection = find(display)) connection->lost_.store(true, std::memory_order_release);
    }
};

XErrorHandler XConnectionHandlers::previousError = nullptr;
XIOErrorHandler XConnectionHandlers::previousIOError = nullptr;

std::unique_ptr<XConnection> XConnection::open(const std::string& name) {
    XConnectionHandlers::installOnce();
    Display* display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    if (display == nullptr) return nullptr;
    std::unique_ptr<XConnection> connection(new XConnection(display));
    {
        XConnectionHandlers::Table& known = XConnectionHandlers::table();
        std::lock_guard lock(known.mutex);
        known.connections[display] = connection.get();
    }
    XSetIOErrorExitHandler(display, &XConnectionHandlers::onIOErrorExit, nullptr);
    return connection;
}

XConnection::~XConnection() {
    // Closing may still report errors of its own: the connection stays known until it is closed.
    XCloseDisplay(display_);
    XConnectionHandlers::Table& known = XConnectionHandlers::table();
    std::lock_guard lock(known.mutex);
    const auto it = known.connections.find(display_);
    // Another connection opened since may already have this address.
    if (it != known.connections.end() && it->second == this) known.connections.erase(it);
}

}  // namespace ov::kit
