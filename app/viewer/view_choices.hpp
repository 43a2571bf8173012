#pragma once

#include <QSettings>
#include <QString>

#include <cstdint>

// How a session window draws the remote picture, and which screen size the
// session asks of the host.
namespace ov::app {

enum class ViewMode {
    // Scaled to fit the screen view, keeping its proportions.
    fit,
    // Pixel for pixel; the view scrolls.
    realSize,
};

// The stored form of a view mode: "fit" or "realSize".
QString rawValue(ViewMode mode);
// "realSize" is realSize; anything else is fit.
ViewMode viewModeFromRaw(const QString& raw);

// The screen size wanted on the host.
class RemoteResolution {
public:
    enum class Kind {
        // The screen view's size in device pixels, sent again whenever it settles.
        fitWindow,
        // The host's own resolution, asked for as 0 × 0.
        original,
        // A fixed size, normally one the host offers.
        size,
    };

    RemoteResolution() = default;
    static RemoteResolution fitWindow() { return RemoteResolution(Kind::fitWindow, 0, 0); }
    static RemoteResolution original() { return RemoteResolution(Kind::original, 0, 0); }
    static RemoteResolution size(std::uint32_t width, std::uint32_t height) {
        return RemoteResolution(Kind::size, width, height);
    }

    Kind kind() const { return kind_; }
    bool isFitWindow() const { return kind_ == Kind::fitWindow; }
    bool isOriginal() const { return kind_ == Kind::original; }
    bool isSize() const { return kind_ == Kind::size; }
    // The fixed size; 0 for the other kinds.
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }

    // The same kind and, for a fixed size, the same width and height.
    bool operator==(const RemoteResolution&) const = default;

private:
    RemoteResolution(Kind kind, std::uint32_t width, std::uint32_t height)
        : kind_(kind), width_(width), height_(height) {}

    Kind kind_ = Kind::fitWindow;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

// The keys of the viewer's choices in the user's settings.
namespace viewer_keys {
// The view mode's raw value, written on every change of the view mode.
inline constexpr const char* viewMode = "viewMode";
// A bool: true for fitWindow, false for original; a fixed size is never kept.
inline constexpr const char* fitRemoteResolution = "fitRemoteResolution";
}  // namespace viewer_keys

// The view mode a new session starts with.
ViewMode storedViewMode(const QSettings& settings);
// The remote resolution a new session starts with: fitWindow or original
// as last chosen; fitWindow when nothing (or no bool) is stored.
RemoteResolution defaultRemoteResolution(const QSettings& settings);
// Remembers a choice of fitWindow or original; a fixed size leaves the entry alone.
void storeRemoteResolution(QSettings& settings, const RemoteResolution& choice);

}  // namespace ov::app
