#pragma once

#include <asio/ip/address.hpp>

namespace ov::client {

// The network an address most likely shares with its neighbours, as one
// party holds it: its /24 for IPv4, its /64 for IPv6 (an IPv4 address
// mapped into IPv6 counts as IPv4). The address with the host part zeroed.
asio::ip::address address_group(const asio::ip::address& address);

}  // namespace ov::client
