#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ov::client {

// A 6-byte hardware address in transmission order.
using MacAddress = std::array<std::uint8_t, 6>;

// The engine's one text form of a hardware address: six two-digit lower-case
// hexadecimal numbers joined by ':', e.g. "00:1a:2b:3c:4d:5e".
std::string mac_text(const MacAddress& mac);

// Reads "aa:bb:cc:dd:ee:ff" (either case); anything else is none.
std::optional<MacAddress> parse_mac_text(std::string_view text);

// False for the two values that mean "no address": all zeros and all 0xFF.
bool is_hardware_address(const MacAddress& mac);

// True for group (multicast and broadcast) addresses: the first byte's lowest bit.
bool is_group_address(const MacAddress& mac);

}  // namespace ov::client
