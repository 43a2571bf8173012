/*
 * Asks the X server for its monitors and picks the one to capture from the answer. hasMonitors()
 * and listMonitors() talk to the server; choosing and making display records work on a list
 * already read, with no connection. hasMonitors() belongs first, since XRRGetMonitors came with
 * RandR 1.5.
 */
#include "kit/capture/x_monitors.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <memory>

#include "proto/base/utf8_lossy.hpp"

namespace ov::kit {

namespace {

struct MonitorsFree {
    void operator()(XRRMonitorInfo* monitors) const { XRRFreeMonitors(monitors); }
};
struct XFreeDeleter {
    void operator()(char* text) const { XFree(text); }
};

// An atom's name is bytes, whatever a client declared: ill-formed UTF-8 is
// repaired here, where the name enters the program.
std::string atomName(Display* display, Atom atom) {
    // None is not a valid atom, and asking for its name would raise a BadAtom error.
    if (atom == None) return {};
    const std::unique_ptr<char, XFreeDeleter> name(XGetAtomName(display, atom));
    return name ? lossy_utf8(name.get()) : std::string();
}

}  // namespace

bool hasMonitors(Display* display) {
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    // The version is asked only when the extension is present. Major and minor count together: 1.5
    // and 2.0 pass, 1.4 does not.
    return XRRQueryExtension(display, &event, &error) && XRRQueryVersion(display, &major, &minor) &&
           (major > 1 || (major == 1 && minor >= 5));
}

std::vector<XMonitor> listMonitors(Display* display) {
    int count = 0;
    // True asks for active monitors only. The result is one block, freed as a whole; a null result
    // gives an empty list through the loop's condition.
    const std::unique_ptr<XRRMonitorInfo, MonitorsFree> monitors(
        XRRGetMonitors(display, DefaultRootWindow(display), True, &count));
    std::vector<XMonitor> list;
    for (int i = 0; monitors && i < count; ++i) {
        const XRRMonitorInfo& m = monitors.get()[i];
        list.push_back(XMonitor{static_cast<std::uint32_t>(m.name), atomName(display, m.name), m.x, m.y,
                                m.width, m.height, m.primary != 0});
    }
    return list;
}

std::optional<XMonitor> mainMonitor(const std::vector<XMonitor>& monitors) {
    if (monitors.empty()) return std::nullopt;
    const auto primary =
        std::find_if(monitors.begin(), monitors.end(), [](const XMonitor& m) { return m.primary; });
    return primary != monitors.end() ? *primary : monitors.front();
}

std::optional<XMonitor> chooseMonitor(const std::vector<XMonitor>& monitors,
                                      std::optional<std::uint32_t> id) {
    if (!id) return mainMonitor(monitors);
    const auto wanted =
        std::find_if(monitors.begin(), monitors.end(), [&](const XMonitor& m) { return m.id == *id; });
    if (wanted != monitors.end()) return *wanted;
    if (monitors.empty()) return std::nullopt;
    // An unknown id does not fall back to the primary: with monitors 70 and 71, 71 primary, no id
    // gives 71 but id 99 gives 70.
    return monitors.front();
}

DisplayInfo displayInfo(const XMonitor& monitor) {
    return DisplayInfo{monitor.id,
                       monitor.name.empty() ? "Pantalla " + std::to_string(monitor.id) : monitor.name,
                       monitor.width, monitor.height};
}

std::vector<DisplayInfo> displayInfos(const std::vector<XMonitor>& monitors) {
    std::vector<DisplayInfo> displays;
    displays.reserve(monitors.size());
    for (const XMonitor& monitor : monitors) displays.push_back(displayInfo(monitor));
    return displays;
}

}  // namespace ov::kit
