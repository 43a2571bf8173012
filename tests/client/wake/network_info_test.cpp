/*
 * Builds links, addresses, routes and neighbour entries in a private network namespace and
 * compares what network_info() reports with them. The tests on the full set of links share
 * build_links() and the expected veth0_cards, then add a route and a neighbour to bring out the
 * gateway's MAC. The others build small networks of their own for the empty, wireless and tunnel
 * cases.
 */
#include "client/wake/network_info.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testing/netns/private_netns.hpp"

namespace ov::client {
namespace {

using ov::testing::add_veth_pair;
using ov::testing::ip;

// veth0 (02:11:22:33:44:55) carries two usable addresses, one under an alias
// label, among addresses that are never reported; its peer veth1 is up with no
// IPv4 address; vdown0 is down; loopback is up.
void build_links() {
    ASSERT_TRUE(ip("link set lo up"));
    ASSERT_TRUE(add_veth_pair("veth0", "veth1"));
    // Fixed by hand because the kernel gives a new veth link a random address, which veth0_cards
    // could not name.
    ASSERT_TRUE(ip("link set veth0 address 02:11:22:33:44:55"));
    ASSERT_TRUE(ip("addr add 10.77.0.1/24 dev veth0"));
    ASSERT_TRUE(ip("addr add 169.254.3.3/16 dev veth0"));
    // A loopback address on an ordinary link: it must be left out for the address itself, not for
    // the link it sits on.
    ASSERT_TRUE(ip("addr add 127.0.0.9/8 dev veth0"));
    ASSERT_TRUE(ip("addr add 10.78.0.1/16 dev veth0 label veth0:7"));
    ASSERT_TRUE(add_veth_pair("vdown0", "vdown1"));
    ASSERT_TRUE(ip("addr add 10.79.0.1/24 dev vdown0"));
    ASSERT_TRUE(ip("link set vdown0 down"));
}

// One card per address, not per link: both entries carry veth0's MAC. The comparison is of whole
// vectors, so the order counts too.
const std::vector<NetworkCard> veth0_cards = {
    {.mac = "02:11:22:33:44:55", .ipv4 = "10.77.0.1", .prefix = 24, .wired = true},
    {.mac = "02:11:22:33:44:55", .ipv4 = "10.78.0.1", .prefix = 16, .wired = true},
};

TEST(NetworkInfo, ReportsUsableAddressesOfLinksWithHardwareAddressesAndTheGatewayMac) {
    OV_RUN_IN_PRIVATE_NETNS();
    ASSERT_NO_FATAL_FAILURE(build_links());
    ASSERT_TRUE(ip("route add default via 10.77.0.254 dev veth0"));
    ASSERT_TRUE(ip("neigh add 10.77.0.254 lladdr 02:aa:bb:cc:dd:ee dev veth0 nud permanent"));

    const NetworkInfo info = network_info();

    EXPECT_EQ(info.cards, veth0_cards);
    EXPECT_EQ(info.gateway_mac, "02:aa:bb:cc:dd:ee");
}

TEST(NetworkInfo, GatewayMacNeedsADefaultRouteAndAKnownNeighbour) {
    OV_RUN_IN_PRIVATE_NETNS();
    ASSERT_NO_FATAL_FAILURE(build_links());

    const NetworkInfo without_route = network_info();
    EXPECT_EQ(without_route.cards, veth0_cards);
    EXPECT_EQ(without_route.gateway_mac, std::nullopt);

    ASSERT_TRUE(ip("route add default via 10.77.0.254 dev veth0"));
    // The route now names the gateway's IP address, but the MAC comes from the neighbour table,
    // which has no entry for it until the next step.
    EXPECT_EQ(network_info().gateway_mac, std::nullopt) << "the gateway's address is not known yet";

    ASSERT_TRUE(ip("neigh add 10.77.0.254 lladdr 02:aa:bb:cc:dd:ee dev veth0 nud permanent"));
    EXPECT_EQ(network_info().gateway_mac, "02:aa:bb:cc:dd:ee");
}

TEST(NetworkInfo, AnEmptyNamespaceHasNoCardsAndNoGateway) {
    OV_RUN_IN_PRIVATE_NETNS();
    ASSERT_TRUE(ip("link set lo up"));

    EXPECT_EQ(network_info(), NetworkInfo{});
}

TEST(NetworkInfo, WirelessLinksAreNotWired) {
    OV_RUN_IN_PRIVATE_NETNS();
    ASSERT_TRUE(add_veth_pair("wlan0", "wlan1"));
    ASSERT_TRUE(add_veth_pair("eth0", "eth1"));
    ASSERT_TRUE(ip("addr add 192.168.1.23/24 dev wlan0"));
    ASSERT_TRUE(ip("addr add 10.0.0.5/8 dev eth0"));

    // The kernel's device directory tells a Wi-Fi link by its radio.
    const auto sys =
        std::filesystem::temp_directory_path() / ("orvane-sys-class-net-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left, since a stale eth0/phy80211
    // would change the result.
    std::filesystem::remove_all(sys);
    std::filesystem::create_directories(sys / "wlan0" / "phy80211");
    std::filesystem::create_directories(sys / "eth0");

    const NetworkInfo info = network_info({.sys_class_net = sys});
    // Removed before the assertions, because a failing ASSERT returns at once and would leave the
    // directory behind.
    std::filesystem::remove_all(sys);

    ASSERT_EQ(info.cards.size(), 2u);
    EXPECT_EQ(info.cards[0].ipv4, "192.168.1.23");
    EXPECT_FALSE(info.cards[0].wired);
    EXPECT_EQ(info.cards[1].ipv4, "10.0.0.5");
    EXPECT_TRUE(info.cards[1].wired);
}

TEST(NetworkInfo, LinksWithoutHardwareAddressGiveNoCard) {
    OV_RUN_IN_PRIVATE_NETNS();
    // A tun device carries bare IP packets and so has no hardware address. Its address and prefix
    // would otherwise make a card.
    if (!ip("tuntap add tun0 mode tun")) GTEST_SKIP() << "no TUN device here to stand for a tunnel";
    ASSERT_TRUE(ip("link set tun0 up"));
    ASSERT_TRUE(ip("addr add 10.90.0.1/24 dev tun0"));

    EXPECT_EQ(network_info().cards, std::vector<NetworkCard>{});
}

}  // namespace
}  // namespace ov::client
