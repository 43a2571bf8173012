#pragma once

#include <string>
#include <utility>

namespace ov::app::testing {

// Where the pointer of the X server `display` (":N") is; (-1, -1) when the
// server cannot be reached. Kept apart: Xlib's macros clash with Qt's names.
std::pair<int, int> pointerPosition(const std::string& display);

// Whether the X server `display` has its first (left) pointer button down.
bool firstButtonHeld(const std::string& display);

}  // namespace ov::app::testing
