/*
 * Fills in the magic packet front to back, each copy of the address starting where the last one
 * ended.
 */
#include "client/wake/magic_packet.hpp"

#include <algorithm>

namespace ov::client {

MagicPacket magic_packet(const MacAddress& target) {
    MagicPacket packet{};
    auto out = std::fill_n(packet.begin(), 6, std::uint8_t{0xff});
    for (int i = 0; i < 16; ++i) out = std::copy(target.begin(), target.end(), out);
    return packet;
}

}  // namespace ov::client
