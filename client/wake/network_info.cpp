/*
 * Describes the machine's network attachment from two independent sources: the interface list
 * gives the cards, and the route and neighbour tables give the gateway's hardware address. Each
 * part is filled in on its own, so a failed interface listing leaves the cards empty and the
 * gateway is still looked up.
 */
#include "client/wake/network_info.hpp"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include "client/wake/default_gateway.hpp"
#include "client/wake/interfaces.hpp"

namespace ov::client {
namespace {

std::optional<std::string> read_text(const std::filesystem::path& path) {
    std::ifstream file(path);
    if (!file) return std::nullopt;
    // Reads up to the end of the stream instead of asking for the size, because files under /proc
    // report a size of 0.
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// cfg80211 devices have "phy80211", older wireless-extension drivers "wireless".
bool is_wireless(const std::filesystem::path& sys_class_net, const std::string& name) {
    // The overload with an error code does not throw on a failed lookup; such a device counts as
    // not wireless.
    std::error_code ignored;
    const auto device = sys_class_net / name;
    return std::filesystem::exists(device / "phy80211", ignored) ||
           std::filesystem::exists(device / "wireless", ignored);
}

// A chain in which each step needs the one before: the route names the gateway and interface to
// look for among the neighbours. The first step that fails ends it with none.
std::optional<std::string> gateway_mac(const NetworkSources& sources) {
    const auto routes = read_text(sources.route_table);
    if (!routes) return std::nullopt;
    const auto route = default_route_from(*routes);
    if (!route) return std::nullopt;
    const auto neighbours = read_text(sources.arp_table);
    if (!neighbours) return std::nullopt;
    const auto mac = gateway_mac_from(*neighbours, *route);
    if (!mac) return std::nullopt;
    return mac_text(*mac);
}

}  // namespace

NetworkInfo network_info(const NetworkSources& sources) {
    NetworkInfo info;
    if (auto interfaces = list_interfaces(); interfaces.ok()) {
        for (const NetInterface& interface : *interfaces) {
            if (!interface.up || interface.loopback || !interface.mac) continue;
            // Wi-Fi links report the Ethernet type as well, so the type alone cannot tell a cable.
            const bool wired = interface.ethernet && !is_wireless(sources.sys_class_net, interface.name);
            for (const Ipv4Address& address : interface.ipv4) {
                if (address.is_loopback() || address.is_link_local()) continue;
                info.cards.push_back({.mac = mac_text(*interface.mac),
                                      .ipv4 = address.text(),
                                      .prefix = address.prefix,
                                      .wired = wired});
            }
        }
    }
    info.gateway_mac = gateway_mac(sources);
    return info;
}

}  // namespace ov::client
