#pragma once

#include <QString>

namespace ov::app {

// Diagnostic lines of one area of the application, each starting with the
// area's prefix. The message is written as it is, never read as a format.
class Logger {
public:
    explicit constexpr Logger(const char* prefix) : prefix_(prefix) {}

    void info(const QString& message) const;
    void warning(const QString& message) const;

private:
    const char* prefix_;
};

inline constexpr Logger hostLog{"Orvane host: "};
inline constexpr Logger viewerLog{"Orvane viewer: "};
inline constexpr Logger captureLog{"Orvane capture: "};
inline constexpr Logger audioLog{"Orvane audio: "};
inline constexpr Logger audioStoppedLog{"Orvane audio stopped: "};

}  // namespace ov::app
