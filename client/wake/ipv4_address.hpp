#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ov::client {

// One IPv4 address of an interface with the prefix length of its network.
// The address is kept as a number, most significant byte first.
struct Ipv4Address {
    std::uint32_t address = 0;
    std::uint8_t prefix = 0;

    // Dotted decimal, without the prefix.
    std::string text() const;

    // The address with every host bit set; a prefix of 0 gives 255.255.255.255.
    std::uint32_t directed_broadcast() const;

    bool is_loopback() const { return address >> 24 == 127; }
    bool is_link_local() const { return address >> 16 == (169u << 8 | 254u); }

    friend bool operator==(const Ipv4Address&, const Ipv4Address&) = default;
};

// Dotted decimal of an address kept as a number.
std::string ipv4_text(std::uint32_t address);

// The prefix length of a contiguous network mask; none for a mask with holes.
std::optional<std::uint8_t> prefix_length(std::uint32_t mask);

}  // namespace ov::client
