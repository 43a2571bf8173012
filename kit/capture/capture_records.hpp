#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

// What the host captures and the failures of capture.
namespace ov::kit {

// What to capture.
struct CaptureSettings {
    // The display to capture (a `DisplayInfo::id`); none means the main display.
    std::optional<std::uint32_t> displayID;
    // Highest frame rate, 1 ... 2 147 483 647.
    std::int64_t fps = 60;
    // Factor on the display's native pixel size (1.0 = native pixels).
    double scale = 1.0;
    // Draw the mouse pointer into the frames.
    bool showsCursor = true;
    // Leave this application's own windows out of the picture.
    bool excludeOwnWindows = true;

    bool operator==(const CaptureSettings&) const = default;
};

// One display of the host.
struct DisplayInfo {
    std::uint32_t id = 0;
    std::string name;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;

    bool operator==(const DisplayInfo&) const = default;
};

// The failures of capture that are the kit's own.
class ScreenCaptureError : public std::runtime_error {
public:
    enum class Kind { permissionDenied = 0, noDisplay = 1 };

    explicit ScreenCaptureError(Kind kind);

    Kind kind() const { return kind_; }
    bool operator==(const ScreenCaptureError& other) const { return kind_ == other.kind_; }

private:
    Kind kind_;
};

// A failure of the X server behind capture, as the platform reports it.
class XCaptureError : public std::runtime_error {
public:
    enum class Kind {
        connect,         // no connection to the X server
        connectionLost,  // the X server went away during capture
        displayChanged,  // the captured display changed its size or was removed
        unsupported,     // the server lacks an extension or a pixel format capture needs
        sharedMemory,    // no shared-memory image could be made
    };

    // `detail` names what failed (a display name, an extension, an errno value).
    XCaptureError(Kind kind, const std::string& detail = {});

    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

}  // namespace ov::kit
