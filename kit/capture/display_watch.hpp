#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "kit/capture/capture_records.hpp"
#include "kit/capture/x_monitors.hpp"

namespace ov::kit {

class ReadableWatch;
class XConnection;

// Tells its owner when the displays (XRandR monitors) of the X server that
// DISPLAY names change: one added or removed, moved or resized, set by hand
// or by a change of outputs. The server tells of each change as it happens;
// the watch then reads the monitors again and tells `onChange` the displays
// now, as ScreenCapturer::displays() lists them, whenever the monitors differ
// from the ones it last saw (a move alone changes no entry of the list). A
// burst of changes may be told once. `onChange` runs on the watch's own
// thread, one call after the other.
class DisplayWatch {
public:
    using OnChange = std::function<void(std::vector<DisplayInfo>)>;

    // Watches from now on. Without a server, or on a server without RandR
    // monitors, it watches nothing (isWatching() is false).
    explicit DisplayWatch(OnChange onChange);
    // Returns once `onChange` runs no more: the watch, last of the members, goes first.
    ~DisplayWatch();

    DisplayWatch(const DisplayWatch&) = delete;
    DisplayWatch& operator=(const DisplayWatch&) = delete;

    bool isWatching() const { return watch_ != nullptr; }

private:
    // On the watch's thread.
    void readChanges();
    // Reads what the server told; whether any of it may have changed the monitors.
    bool layoutEventsRead();

    std::unique_ptr<XConnection> connection_;
    int randrEvent_ = 0;
    std::vector<XMonitor> monitors_;  // as last seen
    OnChange onChange_;
    std::unique_ptr<ReadableWatch> watch_;  // last: its thread uses everything above
};

}  // namespace ov::kit
