#pragma once

#include <array>
#include <cstdint>

#include "client/wake/mac_address.hpp"

namespace ov::client {

// The Wake-on-LAN magic packet: 6 bytes 0xFF, then the target's hardware
// address 16 times (102 bytes of UDP payload).
using MagicPacket = std::array<std::uint8_t, 6 + 16 * 6>;

MagicPacket magic_packet(const MacAddress& target);

}  // namespace ov::client
