/*
 * Reduces an address to its network, a /24 for IPv4 and a /64 for IPv6, with the host bits zeroed.
 */
#include "client/net/address_group.hpp"

#include <algorithm>

namespace ov::client {
namespace {

constexpr std::uint32_t ipv4_group_mask = 0xFFFFFF00;  // /24
constexpr std::size_t ipv6_group_bytes = 8;            // /64

asio::ip::address_v4 group_v4(const asio::ip::address_v4& address) {
    return asio::ip::address_v4(address.to_uint() & ipv4_group_mask);
}

}  // namespace

asio::ip::address address_group(const asio::ip::address& address) {
    if (address.is_v4()) return group_v4(address.to_v4());
    const asio::ip::address_v6 v6 = address.to_v6();
    // Grouped as IPv4, since the first 8 bytes of every mapped address are zero and would put them
    // all in one group.
    if (v6.is_v4_mapped()) return group_v4(asio::ip::make_address_v4(asio::ip::v4_mapped, v6));
    asio::ip::address_v6::bytes_type bytes = v6.to_bytes();
    std::fill(bytes.begin() + ipv6_group_bytes, bytes.end(), 0);
    return asio::ip::address_v6(bytes);
}

}  // namespace ov::client
