#pragma once

#include <cstdint>

namespace ov::client {

// The USB HID usage of a PC keyboard scan code (set 1, with the E0 prefix as
// `extended`), or 0 for a key the table does not hold.
std::uint16_t hid_from_windows_scancode(std::uint16_t scan_code, bool extended);

}  // namespace ov::client
