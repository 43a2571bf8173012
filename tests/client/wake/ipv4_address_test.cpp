/*
 * Checks the IPv4 arithmetic on addresses held as one 32-bit number with the first octet on top:
 * broadcast address, prefix length of a mask, special networks and text form.
 */
#include "client/wake/ipv4_address.hpp"

#include <gtest/gtest.h>

namespace ov::client {
namespace {

constexpr std::uint32_t address(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return std::uint32_t{a} << 24 | std::uint32_t{b} << 16 | std::uint32_t{c} << 8 | d;
}

TEST(Ipv4Address, DirectedBroadcastSetsEveryHostBit) {
    struct Case {
        Ipv4Address interface;
        const char* broadcast;
    };
    // With /30 two host bits are free, so 9 (binary 1001) becomes 11 (1011). Prefixes 0 and 32 are
    // the edges: all bits set, or none changed.
    const Case cases[] = {
        {{address(192, 168, 1, 23), 24}, "192.168.1.255"}, {{address(10, 77, 3, 4), 16}, "10.77.255.255"},
        {{address(172, 16, 5, 9), 30}, "172.16.5.11"},     {{address(10, 1, 2, 3), 8}, "10.255.255.255"},
        {{address(10, 1, 2, 3), 0}, "255.255.255.255"},    {{address(10, 1, 2, 3), 32}, "10.1.2.3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ipv4_text(c.interface.directed_broadcast()), c.broadcast)
            << c.interface.text() << "/" << int{c.interface.prefix};
    }
}

TEST(Ipv4Address, PrefixLengthOnlyOfContiguousMasks) {
    EXPECT_EQ(prefix_length(0xffffff00), 24);
    EXPECT_EQ(prefix_length(0xffffffff), 32);
    EXPECT_EQ(prefix_length(0x00000000), 0);
    EXPECT_EQ(prefix_length(0xfffffffe), 31);
    // The ones must start at the top and have no gap. 0x000000ff below is one unbroken run, but at
    // the wrong end.
    EXPECT_EQ(prefix_length(0xff00ff00), std::nullopt);
    EXPECT_EQ(prefix_length(0x000000ff), std::nullopt);
}

TEST(Ipv4Address, LoopbackAndLinkLocalNetworks) {
    EXPECT_TRUE((Ipv4Address{address(127, 0, 0, 1), 8}).is_loopback());
    EXPECT_TRUE((Ipv4Address{address(127, 200, 1, 1), 8}).is_loopback());
    EXPECT_FALSE((Ipv4Address{address(128, 0, 0, 1), 8}).is_loopback());
    EXPECT_TRUE((Ipv4Address{address(169, 254, 0, 1), 16}).is_link_local());
    EXPECT_TRUE((Ipv4Address{address(169, 254, 255, 254), 16}).is_link_local());
    EXPECT_FALSE((Ipv4Address{address(169, 253, 1, 1), 16}).is_link_local());
    EXPECT_FALSE((Ipv4Address{address(169, 255, 1, 1), 16}).is_link_local());
    EXPECT_EQ((Ipv4Address{address(192, 168, 1, 23), 24}).text(), "192.168.1.23");
}

}  // namespace
}  // namespace ov::client
