#include "app/panels/floating_panel.hpp"

#include "app/panels/all_desktops.hpp"

namespace ov::app {

FloatingPanel::FloatingPanel(std::function<QWidget*()> makeContent, PanelPosition position)
    : makeContent_(std::move(makeContent)), position_(position) {}

FloatingPanel::~FloatingPanel() {
    delete window_;
}

void FloatingPanel::present() {
    if (!window_) window_ = new PanelWindow;
    PanelWindow* window = window_;
    window->setContent(makeContent_());
    const bool shown = window->isVisible();
    // Widgets not shown yet keep sizes measured before their texts were set:
    // the window is fitted and placed once its content is shown. Both reach
    // the screen together, when the event loop next runs.
    window->show();
    window->adjustSize();
    window->anchor(position_);
    window->raise();
    if (!shown) showOnAllDesktops(*window);
}

void FloatingPanel::hide() {
    if (window_) window_->hide();
}

}  // namespace ov::app
