/*
 * Converts IPv4 addresses and masks held as host-order numbers.
 */
#include "client/wake/ipv4_address.hpp"

#include <bit>

namespace ov::client {

std::string Ipv4Address::text() const {
    return ipv4_text(address);
}

std::uint32_t Ipv4Address::directed_broadcast() const {
    const std::uint32_t host_bits = prefix >= 32 ? 0 : ~std::uint32_t{0} >> prefix;
    return address | host_bits;
}

std::string ipv4_text(std::uint32_t address) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (!text.empty()) text += '.';
        text += std::to_string(address >> shift & 0xff);
    }
    return text;
}

std::optional<std::uint8_t> prefix_length(std::uint32_t mask) {
    const int ones = std::countl_one(mask);
    if (ones < 32 && (mask << ones) != 0) return std::nullopt;
    return static_cast<std::uint8_t>(ones);
}

}  // namespace ov::client
