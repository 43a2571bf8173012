#pragma once

class QWidget;

namespace ov::app {

// Asks the window manager to show `window`, once shown, on every virtual
// desktop. Does nothing off X11.
void showOnAllDesktops(QWidget& window);

}  // namespace ov::app
