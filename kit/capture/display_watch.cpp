#include "kit/capture/display_watch.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "kit/capture/readable_watch.hpp"
#include "kit/x11/x_connection.hpp"

namespace ov::kit {

DisplayWatch::DisplayWatch(OnChange onChange)
    : connection_(XConnection::open()), onChange_(std::move(onChange)) {
    if (!connection_) return;
    Display* display = connection_->display();
    int randrError = 0;
    if (!hasMonitors(display) || !XRRQueryExtension(display, &randrEvent_, &randrError)) return;
    const Window root = DefaultRootWindow(display);
    // Monitors set by hand are told as a new configuration of the root
    // window; changes of outputs and of the screen's size by RandR's own events.
    XSelectInput(display, root, StructureNotifyMask);
    XRRSelectInput(display, root,
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    // Read after asking to be told: a change from now on is told, and seen
    // against this list. The read's replies may bring the events of a change
    // made meanwhile into Xlib's queue, where the descriptor no longer tells
    // of them: they are read, and the monitors again, until none came.
    do {
        monitors_ = listMonitors(display);
    } while (layoutEventsRead());
    if (connection_->lost()) return;
    watch_ = std::make_unique<ReadableWatch>(
        ConnectionNumber(display), [this] { readChanges(); }, ReadableWatch::After::watchOn);
}

DisplayWatch::~DisplayWatch() = default;

void DisplayWatch::readChanges() {
    // Reading the monitors may take the server's next events into Xlib's
    // queue, where the descriptor no longer tells of them: they are read
    // here until none is left.
    while (layoutEventsRead()) {
        std::vector<XMonitor> monitors = listMonitors(connection_->display());
        if (connection_->lost()) break;
        if (monitors == monitors_) continue;
        monitors_ = std::move(monitors);
        onChange_(displayInfos(monitors_));
    }
}

bool DisplayWatch::layoutEventsRead() {
    Display* display = connection_->display();
    bool layout = false;
    while (!connection_->lost() && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == randrEvent_ + RRScreenChangeNotify) XRRUpdateConfiguration(&event);
        layout = true;
    }
    return layout;
}

}  // namespace ov::kit
