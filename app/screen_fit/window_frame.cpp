#include "app/screen_fit/window_frame.hpp"

#include <QApplication>
#include <QWindow>

#include <optional>

namespace ov::app {
namespace {

// The window's frame as the window manager reports it, while it is shown.
std::optional<QMargins> shownFrame(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    if (!handle || !handle->isVisible()) return std::nullopt;
    return handle->frameMargins();
}

// Windows the window manager frames: not popups, tool panels or frameless ones.
bool framed(const QWidget& window) {
    const Qt::WindowType type = window.windowType();
    return (type == Qt::Window || type == Qt::Dialog) &&
           !window.windowFlags().testFlag(Qt::FramelessWindowHint);
}

}  // namespace

QMargins windowFrame(const QWidget& window) {
    if (const auto frame = shownFrame(window)) return *frame;
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == &window || !framed(*other)) continue;
        if (const auto frame = shownFrame(*other)) return *frame;
    }
    return kTypicalWindowFrame;
}

}  // namespace ov::app
