/*
 * Lists the network interfaces by folding the flat list of `getifaddrs`, which has one item per
 * address, into one entry per interface. Link items supply the Ethernet flag and hardware address,
 * IPv4 items add to the address list, and other families are skipped. Items are matched by name
 * without the alias suffix, so "eth0" and "eth0:1" end up in the same entry.
 */
#include "client/wake/interfaces.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <netpacket/packet.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

namespace ov::client {
namespace {

struct IfaddrsDeleter {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};
using IfaddrsList = std::unique_ptr<ifaddrs, IfaddrsDeleter>;

// An alias label ("eth0:1") names an address of the interface before the colon.
std::string_view interface_name(const char* label) {
    const std::string_view name(label);
    return name.substr(0, name.find(':'));
}

// Finds the entry by name or appends a new one. The reference is good until the next append, which
// may move the vector's elements, so the caller fetches it anew for each item.
NetInterface& entry_for(std::vector<NetInterface>& interfaces, std::string_view name) {
    const auto found = std::find_if(interfaces.begin(), interfaces.end(),
                                    [&](const NetInterface& i) { return i.name == name; });
    if (found != interfaces.end()) return *found;
    NetInterface& entry = interfaces.emplace_back();
    entry.name = name;
    return entry;
}

void read_link(NetInterface& entry, const sockaddr_ll& link) {
    entry.ethernet = link.sll_hatype == ARPHRD_ETHER;
    // Links with another address length, such as tunnels, keep their entry but get no `mac`.
    if (link.sll_halen != MacAddress{}.size()) return;
    MacAddress mac{};
    std::memcpy(mac.data(), link.sll_addr, mac.size());
    if (is_hardware_address(mac)) entry.mac = mac;
}

void read_ipv4(NetInterface& entry, const ifaddrs& item) {
    if (item.ifa_netmask == nullptr) return;
    const auto& address = reinterpret_cast<const sockaddr_in*>(item.ifa_addr)->sin_addr;
    const auto& mask = reinterpret_cast<const sockaddr_in*>(item.ifa_netmask)->sin_addr;
    const auto prefix = prefix_length(ntohl(mask.s_addr));
    // An address whose mask has holes is dropped, since it has no prefix length.
    if (!prefix) return;
    entry.ipv4.push_back({.address = ntohl(address.s_addr), .prefix = *prefix});
}

}  // namespace

Result<std::vector<NetInterface>> list_interfaces() {
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0) return Error("getifaddrs", Error(std::strerror(errno)));
    // Takes ownership at once, so the list is freed on every way out; names must be copied before
    // that.
    const IfaddrsList list(raw);

    std::vector<NetInterface> interfaces;
    for (const ifaddrs* item = list.get(); item != nullptr; item = item->ifa_next) {
        // `getifaddrs` may give an item without an address, so this comes before reading the
        // family.
        if (item->ifa_addr == nullptr) continue;
        const int family = item->ifa_addr->sa_family;
        if (family != AF_PACKET && family != AF_INET) continue;

        NetInterface& entry = entry_for(interfaces, interface_name(item->ifa_name));
        entry.up = entry.up || (item->ifa_flags & IFF_UP) != 0;
        entry.loopback = entry.loopback || (item->ifa_flags & IFF_LOOPBACK) != 0;
        if (family == AF_PACKET) {
            read_link(entry, *reinterpret_cast<const sockaddr_ll*>(item->ifa_addr));
        } else {
            read_ipv4(entry, *item);
        }
    }
    return interfaces;
}

}  // namespace ov::client
