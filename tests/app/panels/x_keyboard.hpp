#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ov::app::testing {

// Presses and releases Return on the X server `display` (":N") as a
// keyboard would: the key goes to whichever window has the input focus.
// False when the server or its XTEST extension cannot be reached. Kept
// apart: Xlib's macros clash with Qt's names.
bool typeReturn(const std::string& display);

// The value of the 32-bit property `name` on the X window `window`; none when absent.
std::optional<std::uint32_t> windowCardinal(const std::string& display, unsigned long window,
                                            const char* name);

}  // namespace ov::app::testing
