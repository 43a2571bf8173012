#pragma once

#include <optional>
#include <string>
#include <vector>

#include "client/wake/ipv4_address.hpp"
#include "client/wake/mac_address.hpp"
#include "proto/base/result.hpp"

namespace ov::client {

// One network interface as the system enumerates it.
struct NetInterface {
    std::string name;
    bool up = false;
    bool loopback = false;
    // The link layer is Ethernet (ARPHRD_ETHER); Wi-Fi reports this as well.
    bool ethernet = false;
    // Present only when the link has a 6-byte address that is not all zeros or all 0xFF.
    std::optional<MacAddress> mac;
    // The interface's IPv4 addresses in the system's order.
    std::vector<Ipv4Address> ipv4;
};

// The interfaces in the system's order (by interface index), each with its
// IPv4 addresses, including those that carry an alias label ("eth0:1").
Result<std::vector<NetInterface>> list_interfaces();

}  // namespace ov::client
