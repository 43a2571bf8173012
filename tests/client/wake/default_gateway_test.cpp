/*
 * Checks two parsers on tables written as text in the layout of Linux's `/proc/net/route` and
 * `/proc/net/arp`, so the machine's own network plays no part. `default_route_from` picks an
 * interface and a gateway address. `gateway_mac_from` takes such a route and looks up the hardware
 * address of that gateway on that interface.
 */
#include "client/wake/default_gateway.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ov::client {
namespace {

// Each route table below starts with this line, so the parser must get past it without taking it
// for a route.
const std::string route_header =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// One row as the kernel prints it; addresses are the hex of their bytes in
// network order read as a little-endian number, e.g. 10.77.0.254 is FE004D0A.
std::string route(const char* interface, const char* destination, const char* gateway, const char* flags,
                  const char* metric, const char* mask) {
    // The columns written as fixed zeros are RefCnt, Use, MTU, Window and IRTT; no case depends on
    // them.
    return std::string(interface) + "\t" + destination + "\t" + gateway + "\t" + flags + "\t0\t0\t" + metric +
           "\t" + mask + "\t0\t0\t0\n";
}

constexpr std::uint32_t gateway_10_77_0_254 = 0x0a4d00fe;
constexpr std::uint32_t gateway_192_168_1_1 = 0xc0a80101;

TEST(DefaultRoute, IsTheUpGatewayRouteToEverywhereWithTheLowestMetric) {
    struct Case {
        const char* name;
        std::string table;
        std::optional<DefaultRoute> expected;
    };
    const std::string subnet = route("eth0", "00004D0A", "00000000", "0001", "0", "00FFFFFF");
    const Case cases[] = {
        {"default via a gateway",
         route_header + route("veth0", "00000000", "FE004D0A", "0003", "0", "00000000") + subnet,
         DefaultRoute{"veth0", gateway_10_77_0_254}},
        {"no default route", route_header + subnet, std::nullopt},
        {"empty table", route_header, std::nullopt},
        {"default route without a gateway",
         route_header + route("wg0", "00000000", "00000000", "0001", "0", "00000000"), std::nullopt},
        {"default route that is not up",
         route_header + route("eth0", "00000000", "0101A8C0", "0002", "0", "00000000"), std::nullopt},
        {"a gateway route with a mask is not the default",
         route_header + route("eth0", "00000000", "0101A8C0", "0003", "0", "000000FF"), std::nullopt},
        {"lowest metric wins",
         route_header + route("wlan0", "00000000", "FE004D0A", "0003", "600", "00000000") +
             route("eth0", "00000000", "0101A8C0", "0003", "100", "00000000"),
         DefaultRoute{"eth0", gateway_192_168_1_1}},
        {"first of equal metrics",
         route_header + route("eth0", "00000000", "0101A8C0", "0003", "100", "00000000") +
             route("wlan0", "00000000", "FE004D0A", "0003", "100", "00000000"),
         DefaultRoute{"eth0", gateway_192_168_1_1}},
        {"garbled rows are passed over",
         route_header + "eth0\tzz\n" + route("eth0", "0000000G", "0101A8C0", "0003", "0", "00000000") +
             route("veth0", "00000000", "FE004D0A", "0003", "0", "00000000"),
         DefaultRoute{"veth0", gateway_10_77_0_254}},
    };
    for (const Case& c : cases) EXPECT_EQ(default_route_from(c.table), c.expected) << c.name;
}

const std::string arp_header =
    "IP address       HW type     Flags       HW address            Mask     Device\n";

// The hardware type 0x1 and the mask `*` are the same in every row; the cases vary only the
// address, flags, MAC and device.
std::string neighbour(const char* ip, const char* flags, const char* mac, const char* device) {
    return std::string(ip) + "      0x1         " + flags + "         " + mac + "     *        " + device +
           "\n";
}

// An entry counts only if address, interface and flags all fit.
TEST(GatewayMac, IsTheCompletedEntryOfTheGatewayOnTheRouteInterface) {
    struct Case {
        const char* name;
        std::string table;
        std::optional<MacAddress> expected;
    };
    const DefaultRoute gateway{"veth0", gateway_10_77_0_254};
    const MacAddress mac{0x02, 0xaa, 0xbb, 0xcc, 0xdd, 0xee};
    const Case cases[] = {
        {"permanent entry", arp_header + neighbour("10.77.0.254", "0x6", "02:aa:bb:cc:dd:ee", "veth0"), mac},
        {"learned entry among others",
         arp_header + neighbour("10.77.0.9", "0x2", "02:00:00:00:00:09", "veth0") +
             neighbour("10.77.0.254", "0x2", "02:aa:bb:cc:dd:ee", "veth0"),
         mac},
        {"incomplete entry", arp_header + neighbour("10.77.0.254", "0x0", "00:00:00:00:00:00", "veth0"),
         std::nullopt},
        {"failed entry keeping an old address",
         arp_header + neighbour("10.77.0.254", "0x0", "02:aa:bb:cc:dd:ee", "veth0"), std::nullopt},
        {"same address on another interface",
         arp_header + neighbour("10.77.0.254", "0x2", "02:aa:bb:cc:dd:ee", "eth1"), std::nullopt},
        {"address prefix is not a match",
         arp_header + neighbour("10.77.0.25", "0x2", "02:aa:bb:cc:dd:ee", "veth0"), std::nullopt},
        {"broadcast hardware address",
         arp_header + neighbour("10.77.0.254", "0x6", "ff:ff:ff:ff:ff:ff", "veth0"), std::nullopt},
        {"empty table", arp_header, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(gateway_mac_from(c.table, gateway), c.expected) << c.name;
}

}  // namespace
}  // namespace ov::client
