#pragma once

#include <filesystem>

#include "client/lib/records.hpp"

namespace ov::client {

// Where the system describes links and routes; tests point these elsewhere.
struct NetworkSources {
    std::filesystem::path sys_class_net = "/sys/class/net";
    std::filesystem::path route_table = "/proc/net/route";
    std::filesystem::path arp_table = "/proc/net/arp";
};

// This machine's network attachment for wake-on-LAN: one card per IPv4
// address (loopback and link-local addresses left out) of every interface that
// is up, is not a loopback interface and has a hardware address, in the
// system's order; and the default gateway's hardware address when the
// neighbour table knows it. Never fails: what cannot be read is left out.
// A card is wired when its link is Ethernet and the kernel does not know it as
// a wireless device.
NetworkInfo network_info(const NetworkSources& sources = {});

}  // namespace ov::client
