#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

#include "kit/capture/capture_records.hpp"
#include "kit/capture/cursor_overlay.hpp"
#include "kit/capture/shm_image_pool.hpp"
#include "kit/capture/x_monitors.hpp"
#include "kit/x11/x_connection.hpp"

namespace ov::kit {

// A connection to the X server DISPLAY names. Throws XCaptureError (connect).
std::unique_ptr<XConnection> openCaptureConnection();

// The X side of one capture run: its own connection, the monitor being
// captured, XDamage to tell whether anything changed, the pool of
// shared-memory images and the pointer's picture. Used on one thread.
class XScreenGrabber {
public:
    // What one look at the screen gives.
    struct Grab {
        PixelBuffer image;         // empty: none to deliver
        std::exception_ptr ended;  // set when capture cannot go on (server lost, display changed)
    };

    // Throws ScreenCaptureError (noDisplay) or XCaptureError.
    explicit XScreenGrabber(const CaptureSettings& settings);
    ~XScreenGrabber();

    XScreenGrabber(const XScreenGrabber&) = delete;
    XScreenGrabber& operator=(const XScreenGrabber&) = delete;

    int width() const { return monitor_.width; }
    int height() const { return monitor_.height; }

    // The connection's file descriptor: readable when the server has told of a change.
    int connectionFd() const;

    // Whether the server has told of anything not yet read by update(); does not wait.
    bool eventsWaiting() const;

    // Reads what the server told since the last call (changes, a new screen
    // layout) and where the pointer is. Set when capture cannot go on.
    std::exception_ptr update();
    // Whether the screen changed since the last image handed out, as of the
    // last update(); true before the first image.
    bool changed() const { return changed_; }
    // The screen as it is now; empty when the server refused it for now.
    Grab take();

private:
    struct Changes {
        bool damaged = false;
        bool monitorsChanged = false;
    };

    Changes readEvents();
    bool damageTouchesMonitor();
    std::exception_ptr followMonitor();
    bool cursorMoved();
    std::exception_ptr endedError() const;

    std::unique_ptr<XConnection> connection_;
    XMonitor monitor_;
    bool showsCursor_;
    int damageEvent_ = 0;
    int randrEvent_ = 0;
    unsigned long damage_ = 0;  // the root window's Damage
    unsigned long region_ = 0;  // scratch region the damage is moved into
    std::unique_ptr<ShmImagePool> pool_;
    std::chrono::steady_clock::time_point layoutCheckedAt_ = std::chrono::steady_clock::now();
    bool changed_ = true;                     // something changed since the last image handed out
    std::optional<CursorImage> cursor_;       // the pointer as last read
    std::optional<CursorImage> cursorShown_;  // the pointer in the last image handed out
};

}  // namespace ov::kit
