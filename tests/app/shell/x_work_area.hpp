#pragma once

#include <QRect>

#include <string>

namespace ov::app::testing {

// Tells the clients of the X server at `display` that windows may take only
// `area` of its screen, as a desktop with panels does. False when the server
// cannot be reached.
bool setWorkArea(const std::string& display, const QRect& area);

}  // namespace ov::app::testing
