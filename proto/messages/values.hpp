#pragma once

#include <asio/ip/udp.hpp>

#include <array>
#include <cstdint>
#include <vector>

namespace ov::proto {

// A byte string: length on the wire, then the raw bytes.
using Bytes = std::vector<std::uint8_t>;

// The fixed 32-byte values (keys, secrets, certificate fingerprints): no length on the wire.
using Bytes32 = std::array<std::uint8_t, 32>;

// A MAC address: six raw bytes on the wire.
using MacAddress = std::array<std::uint8_t, 6>;

// An IPv4 or IPv6 address with a port. The wire carries no IPv6 flow
// information or scope id; a decoded address has both at 0.
using SocketAddr = asio::ip::udp::endpoint;

}  // namespace ov::proto
