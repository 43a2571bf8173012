#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "app/panels/panel_positions.hpp"
#include "app/panels/panel_window.hpp"

namespace ov::app {

// One of the host's floating panels: a frameless tool window that stays
// above the other windows on every desktop, takes no focus when shown, can
// be dragged by its background and is as large as its content. The window
// is made at the first present() and kept for the holder's life. Main thread only.
class FloatingPanel {
public:
    // `makeContent` builds the panel's content afresh for every present().
    FloatingPanel(std::function<QWidget*()> makeContent, PanelPosition position);
    ~FloatingPanel();

    FloatingPanel(const FloatingPanel&) = delete;
    FloatingPanel& operator=(const FloatingPanel&) = delete;

    // Rebuilds the content, fits the window to it, puts it at its place on
    // the primary screen, where it stays as it grows or shrinks, and shows it
    // above the others. Without a screen the window is shown where it was.
    void present();
    // Takes the window off the screen; the next present() shows it again.
    // Nothing before the first present().
    void hide();

    // The window; none before the first present().
    QWidget* window() const { return window_; }
    bool isVisible() const { return window_ && window_->isVisible(); }

private:
    const std::function<QWidget*()> makeContent_;
    const PanelPosition position_;
    QPointer<PanelWindow> window_;
};

}  // namespace ov::app
