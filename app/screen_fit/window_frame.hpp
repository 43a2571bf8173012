#pragma once

#include <QMargins>
#include <QWidget>

namespace ov::app {

// A title bar and borders as large as common window managers draw them.
inline constexpr QMargins kTypicalWindowFrame{10, 40, 10, 10};

// The frame the window manager draws around the top-level `window`, on each
// side. While the window is shown it is the one the window manager reports
// (none on a desktop without a window manager). Before, it is not known yet:
// the frame of another of the program's framed windows that is shown stands
// for it, as one window manager frames them alike; with none, a typical frame.
QMargins windowFrame(const QWidget& window);

}  // namespace ov::app
