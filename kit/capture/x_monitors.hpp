#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/capture/capture_records.hpp"

struct _XDisplay;  // Xlib's Display

namespace ov::kit {

// One monitor of the X screen as XRandR reports it: a rectangle of the root window.
struct XMonitor {
    std::uint32_t id = 0;  // the atom of the monitor's name, stable while the server runs
    std::string name;      // as UTF-8, ill-formed sequences replaced by U+FFFD
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool primary = false;

    bool operator==(const XMonitor&) const = default;
};

// Whether the server lists monitors: RandR 1.5 or later.
bool hasMonitors(_XDisplay* display);

// The monitors of the default screen, in the server's order.
std::vector<XMonitor> listMonitors(_XDisplay* display);

// The main display: the primary monitor, else the first; nothing for no monitors.
std::optional<XMonitor> mainMonitor(const std::vector<XMonitor>& monitors);

// The monitor to capture: the one with `id`, or the main one when `id` is
// none; when no monitor has `id`, the first listed. Nothing for no monitors.
std::optional<XMonitor> chooseMonitor(const std::vector<XMonitor>& monitors, std::optional<std::uint32_t> id);

// The display record the host publishes: named after the monitor, or
// "Pantalla <id>" when the monitor has no name.
DisplayInfo displayInfo(const XMonitor& monitor);
// The display records of `monitors`, in their order.
std::vector<DisplayInfo> displayInfos(const std::vector<XMonitor>& monitors);

}  // namespace ov::kit
