#pragma once

#include <QPoint>

#include <optional>
#include <string>

namespace ov::testing {

// The pointer of the X server at `display`, moved as a user moves the mouse
// (through XTEST) and read back, each on a connection of its own. Xlib stays
// in the source: its macros clash with Qt's names.
void movePointer(const std::string& display, const QPoint& to);
// Where the pointer is on the screen; nothing when the server cannot be reached.
std::optional<QPoint> pointerPosition(const std::string& display);

}  // namespace ov::testing
