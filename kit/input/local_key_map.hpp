#pragma once

#include "kit/input/x_key_map.hpp"

namespace ov::kit {

// The key codes of the keyboard this application's windows get their keys
// from: the X server's own numbering when the application runs on X, else
// the evdev numbering that Wayland's and Qt's other platforms report.
XKeyMap localKeyMap();

}  // namespace ov::kit
