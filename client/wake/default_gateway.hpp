#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/wake/mac_address.hpp"

namespace ov::client {

// The IPv4 default route: the interface it leaves by and its gateway.
struct DefaultRoute {
    std::string interface;
    std::uint32_t gateway = 0;

    friend bool operator==(const DefaultRoute&, const DefaultRoute&) = default;
};

// The default route of a routing table in the form of /proc/net/route: the
// usable route to 0.0.0.0/0 through a gateway with the lowest metric (the
// first of equals). None when there is no such route.
std::optional<DefaultRoute> default_route_from(std::string_view route_table);

// The gateway's hardware address in a neighbour table in the form of
// /proc/net/arp: the completed entry for the route's gateway on its interface.
std::optional<MacAddress> gateway_mac_from(std::string_view arp_table, const DefaultRoute& route);

}  // namespace ov::client
