/*
 * Changes the monitors an X screen reports, without touching its outputs, and reads the list back
 * to see whether the change took hold. declareMonitors() deletes those already there under the
 * given names, then sets the new ones in order, with the server grabbed from the first deletion to
 * the last addition. removeMonitor() checks for the name before and after deleting it. Each call
 * opens its own connection, and both give an empty string for success.
 */
#include "tests/e2e/x_monitor_layout.hpp"

// Xlib after Qt: its macros would clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <memory>

namespace ov::testing {
namespace {

struct CloseDisplay {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
struct FreeResources {
    void operator()(XRRScreenResources* resources) const { XRRFreeScreenResources(resources); }
};
// Frees both the array XRRGetMonitors returns and the single monitor from XRRAllocateMonitor.
struct FreeMonitor {
    void operator()(XRRMonitorInfo* monitor) const { XRRFreeMonitors(monitor); }
};

}  // namespace

std::string declareMonitors(const std::string& display, const std::vector<DeclaredMonitor>& monitors) {
    const std::unique_ptr<Display, CloseDisplay> x(XOpenDisplay(display.c_str()));
    if (!x) return "cannot reach the X server";
    int major = 0, minor = 0;
    // Version 1.5 gives 105 and passes; 1.4 gives 104 and is refused.
    if (!XRRQueryVersion(x.get(), &major, &minor) || major * 100 + minor < 105)
        return "the X server has no RandR 1.5";
    const Window root = DefaultRootWindow(x.get());
    const std::unique_ptr<XRRScreenResources, FreeResources> resources(XRRGetScreenResources(x.get(), root));
    if (!resources || resources->noutput < 1) return "the X server has no output";

    // The server refuses to declare a monitor it has again: those go first,
    // with the server grabbed, so that the programs see one change.
    XGrabServer(x.get());
    {
        int count = 0;
        const std::unique_ptr<XRRMonitorInfo, FreeMonitor> shown(XRRGetMonitors(x.get(), root, True, &count));
        for (const DeclaredMonitor& declared : monitors) {
            const Atom name = XInternAtom(x.get(), declared.name.c_str(), False);
            for (int i = 0; i < count; ++i) {
                if (shown.get()[i].name == name) XRRDeleteMonitor(x.get(), root, name);
            }
        }
    }
    bool first = true;
    for (const DeclaredMonitor& declared : monitors) {
        const std::unique_ptr<XRRMonitorInfo, FreeMonitor> monitor(
            XRRAllocateMonitor(x.get(), first ? 1 : 0));
        // Returning here needs no ungrab: closing the connection ends the grab.
        if (!monitor) return "out of memory";
        monitor->name = XInternAtom(x.get(), declared.name.c_str(), False);
        monitor->primary = first;
        monitor->x = declared.area.x();
        monitor->y = declared.area.y();
        monitor->width = declared.area.width();
        monitor->height = declared.area.height();
        // Millimetres, at about 96 dots per inch.
        monitor->mwidth = declared.area.width() * 254 / 960;
        // Multiplying first keeps the precision in whole numbers: 1080 pixels give 274320 / 960 =
        // 285 mm.
        monitor->mheight = declared.area.height() * 254 / 960;
        // Only the first monitor was allocated with room for an output; writing to this array for
        // the others would be out of bounds.
        if (first) monitor->outputs[0] = resources->outputs[0];
        XRRSetMonitor(x.get(), root, monitor.get());
        first = false;
    }
    XUngrabServer(x.get());
    // Waits until the server has handled the requests, and so until any error from them has
    // reached this process.
    XSync(x.get(), False);
    int count = 0;
    const std::unique_ptr<XRRMonitorInfo, FreeMonitor> shown(XRRGetMonitors(x.get(), root, True, &count));
    // Monitors under other names count too: declaring two while a third remains reports 3.
    if (count != int(monitors.size())) return "the X server shows " + std::to_string(count) + " monitors";
    return {};
}

std::string removeMonitor(const std::string& display, const std::string& name) {
    const std::unique_ptr<Display, CloseDisplay> x(XOpenDisplay(display.c_str()));
    if (!x) return "cannot reach the X server";
    const Window root = DefaultRootWindow(x.get());
    const Atom removed = XInternAtom(x.get(), name.c_str(), False);
    // Asks the server afresh on each call, so the second call sees the effect of the deletion.
    const auto shows = [&] {
        int count = 0;
        const std::unique_ptr<XRRMonitorInfo, FreeMonitor> shown(XRRGetMonitors(x.get(), root, True, &count));
        for (int i = 0; i < count; ++i) {
            if (shown.get()[i].name == removed) return true;
        }
        return false;
    };
    // The server refuses to remove a monitor it does not have, and Xlib ends the process for it.
    if (!shows()) return "the X server has no monitor " + name;
    XRRDeleteMonitor(x.get(), root, removed);
    XSync(x.get(), False);
    if (shows()) return "the X server still shows " + name;
    return {};
}

}  // namespace ov::testing
