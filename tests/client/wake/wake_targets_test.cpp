/*
 * Checks the two pure steps before a wake is sent: wake_targets(), which reduces a requested list
 * to the addresses worth waking, and magic_packet(), which lays out the bytes for one address. No
 * network is needed here.
 */
#include "client/wake/wake_targets.hpp"

#include <gtest/gtest.h>

#include "client/wake/magic_packet.hpp"

namespace ov::client {
namespace {

constexpr MacAddress a{0x02, 0x11, 0x22, 0x33, 0x44, 0x01};
constexpr MacAddress b{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
constexpr MacAddress zero{};
constexpr MacAddress broadcast{0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
// Group addresses have the lowest bit of the first byte set, as in 0x01, 0x33 and 0xff; a and b
// start with the even 0x02 and 0x00.
constexpr MacAddress ipv4_multicast{0x01, 0x00, 0x5e, 0x00, 0x00, 0x01};
constexpr MacAddress ipv6_multicast{0x33, 0x33, 0x00, 0x00, 0x00, 0x01};

// Distinct unicast addresses 02:00:00:00:hi:lo.
std::vector<MacAddress> distinct(std::size_t count) {
    std::vector<MacAddress> macs;
    for (std::size_t i = 0; i < count; ++i) {
        // The index is split over the last two bytes: i = 300 gives 01:2c. Addresses stay distinct
        // up to 65536.
        macs.push_back({0x02, 0, 0, 0, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)});
    }
    return macs;
}

std::vector<MacAddress> concat(std::vector<MacAddress> front, const std::vector<MacAddress>& back) {
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

TEST(WakeTargets, KeepsEachUnicastAddressOnceInOrderUpToTheLimit) {
    struct Case {
        const char* name;
        std::vector<MacAddress> requested;
        std::vector<MacAddress> expected;
    };
    // One more than the limit of 64, so exactly the last address must fall away.
    const std::vector<MacAddress> many = distinct(65);
    const std::vector<MacAddress> first64(many.begin(), many.begin() + 64);
    const Case cases[] = {
        {"plain", {a, b}, {a, b}},
        {"empty", {}, {}},
        {"duplicates keep the first place", {b, a, b, a, a}, {b, a}},
        {"no-address and group addresses", {zero, a, broadcast, ipv4_multicast, ipv6_multicast, b}, {a, b}},
        {"only unusable", {zero, broadcast, ipv4_multicast}, {}},
        {"65 addresses keep the first 64", many, first64},
        {"skipped entries do not use up the limit", concat({zero, broadcast, many[0], many[0]}, many),
         first64},
    };
    // In the last case 69 entries go in. The zero, the broadcast and the repeats of many[0] must
    // not count, or fewer than 64 would come out.
    for (const Case& c : cases) EXPECT_EQ(wake_targets(c.requested), c.expected) << c.name;
}

TEST(MagicPacket, IsSixFfBytesThenTheAddressSixteenTimes) {
    const MagicPacket packet = magic_packet(b);
    ASSERT_EQ(packet.size(), 102u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(packet[i], 0xff) << i;
    // Past the 6 leading bytes the address repeats every 6: i = 13 gives (13 - 6) % 6 = 1, so
    // b[1], 0x1a.
    for (std::size_t i = 6; i < packet.size(); ++i) EXPECT_EQ(packet[i], b[(i - 6) % 6]) << i;
}

}  // namespace
}  // namespace ov::client
