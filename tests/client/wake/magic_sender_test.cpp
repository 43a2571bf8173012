/*
 * Sends wake packets inside a private network namespace and checks them both by the returned count
 * and by what a capture on the far end of a veth pair receives. Each test enters its namespace
 * before it creates links, and where traffic is compared the capture opens before the send and is
 * drained after it. The WakeJob tests drive the same sending through run_wake_job(), which adds a
 * log line and a claim that keeps a second job from running at the same time.
 */
#include "client/wake/magic_sender.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "client/wake/wake_job.hpp"
#include "proto/base/log.hpp"
#include "testing/netns/private_netns.hpp"
#include "testing/netns/udp_capture.hpp"
#include "tests/client/wake/magic_lines.hpp"

namespace ov::client {
namespace {

using ov::testing::add_veth_pair;
using ov::testing::ip;
using ov::testing::UdpCapture;
using testing::describe;
using testing::expected_from;

constexpr MacAddress a{0x02, 0x11, 0x22, 0x33, 0x44, 0x01};
constexpr MacAddress b{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};

constexpr std::uint32_t address(std::uint8_t w, std::uint8_t x, std::uint8_t y, std::uint8_t z) {
    return std::uint32_t{w} << 24 | std::uint32_t{x} << 16 | std::uint32_t{y} << 8 | z;
}

// veth0 at 192.168.1.23/24; what it sends arrives on veth1.
void build_one_network() {
    ASSERT_TRUE(ip("link set lo up"));
    ASSERT_TRUE(add_veth_pair("veth0", "veth1"));
    ASSERT_TRUE(ip("addr add 192.168.1.23/24 dev veth0"));
}

TEST(SendMagicPackets, SendsToDirectedThenLimitedBroadcastOnPorts9Then7InThreeRounds) {
    OV_RUN_IN_PRIVATE_NETNS();
    // A failed ASSERT in build_one_network() returns only from that helper; this wrapper is what
    // ends the test as well.
    ASSERT_NO_FATAL_FAILURE(build_one_network());
    UdpCapture wire("veth1");

    const std::vector<MacAddress> macs = {a, b};
    // One sender, 2 MACs, 2 destinations, 2 ports and 3 rounds give 2 * 2 * 2 * 3 = 24 datagrams.
    EXPECT_EQ(send_magic_packets(macs), 24u);

    EXPECT_EQ(describe(wire.drain()),
              expected_from("192.168.1.23", "192.168.1.255", {"02:11:22:33:44:01", "00:1a:2b:3c:4d:5e"}));
}

TEST(SendMagicPackets, SendsOnlyForTheUsableTargetsOfTheRequest) {
    OV_RUN_IN_PRIVATE_NETNS();
    ASSERT_NO_FATAL_FAILURE(build_one_network());
    UdpCapture wire("veth1");

    const MacAddress zero{};
    const MacAddress broadcast{0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    const MacAddress multicast{0x01, 0x00, 0x5e, 0x00, 0x00, 0xfb};
    // Zero, broadcast and multicast drop out and the repeats of b collapse into its first place.
    // That leaves b, a, so again 24 datagrams, with b expected before a.
    const std::vector<MacAddress> request = {b, zero, b, broadcast, multicast, a, b};
    EXPECT_EQ(send_magic_packets(request), 24u);

    EXPECT_EQ(describe(wire.drain()),
              expected_from("192.168.1.23", "192.168.1.255", {"00:1a:2b:3c:4d:5e", "02:11:22:33:44:01"}));
}

TEST(SendMagicPackets, SendsFromEveryUsableAddressOfEveryUpLink) {
    OV_RUN_IN_PRIVATE_NETNS();
    ASSERT_NO_FATAL_FAILURE(build_one_network());
    // This link-local address and the /32 and /31 after it must not become senders: a /32 has no
    // other host on its network, and a /31 has no broadcast address of its own.
    ASSERT_TRUE(ip("addr add 169.254.3.3/16 dev veth0"));
    ASSERT_TRUE(ip("addr add 10.80.0.1/32 dev veth0"));
    ASSERT_TRUE(ip("addr add 10.81.0.0/31 dev veth0"));
    ASSERT_TRUE(add_veth_pair("vethb0", "vethb1"));
    ASSERT_TRUE(ip("addr add 10.78.0.1/16 dev vethb0"));
    ASSERT_TRUE(add_veth_pair("vdown0", "vdown1"));
    ASSERT_TRUE(ip("addr add 10.79.0.1/24 dev vdown0"));
    ASSERT_TRUE(ip("link set vdown0 down"));

    const std::vector<Ipv4Address> expected_senders = {{address(192, 168, 1, 23), 24},
                                                       {address(10, 78, 0, 1), 16}};
    EXPECT_EQ(magic_packet_senders(), expected_senders);

    UdpCapture first("veth1");
    UdpCapture second("vethb1");
    EXPECT_EQ(send_magic_packets(std::vector<MacAddress>{a}), 2u * 12u);
    EXPECT_EQ(describe(first.drain()), expected_from("192.168.1.23", "192.168.1.255", {"02:11:22:33:44:01"}));
    EXPECT_EQ(describe(second.drain()), expected_from("10.78.0.1", "10.78.255.255", {"02:11:22:33:44:01"}));
}

TEST(SendMagicPackets, PausesBetweenRoundsEvenWithNothingToSend) {
    OV_RUN_IN_PRIVATE_NETNS();
    ASSERT_TRUE(ip("link set lo up"));

    const auto started = std::chrono::steady_clock::now();
    // With only loopback up there is no sender, hence 0, yet three rounds still have two gaps
    // between them, hence at least two pauses.
    EXPECT_EQ(send_magic_packets(std::vector<MacAddress>{a, b}), 0u);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 2 * magic_packet_pause);
}

TEST(SendMagicPackets, AnEmptyRequestSendsNothing) {
    OV_RUN_IN_PRIVATE_NETNS();
    ASSERT_NO_FATAL_FAILURE(build_one_network());
    UdpCapture wire("veth1");

    EXPECT_EQ(send_magic_packets({}), 0u);
    EXPECT_TRUE(wire.drain().empty());
}

TEST(WakeJob, LogsTheTargetsAndDatagramsItSent) {
    OV_RUN_IN_PRIVATE_NETNS();
    ASSERT_NO_FATAL_FAILURE(build_one_network());
    const log::Capture log;

    // The second a is a duplicate, so 2 targets * 12 datagrams = 24, and the log counts the
    // computers after that removal.
    EXPECT_EQ(run_wake_job({a, b, a}), 24u);

    EXPECT_TRUE(log.contains(log::Level::info, "sent Wake-on-LAN packets", {"computers=2", "packets=24"}));
}

TEST(WakeJob, IsSkippedWhileAnotherRunsAndRunsAgainAfterwards) {
    OV_RUN_IN_PRIVATE_NETNS();
    ASSERT_NO_FATAL_FAILURE(build_one_network());
    UdpCapture wire("veth1");
    const log::Capture log;

    auto running = WakeJobClaim::try_claim();
    ASSERT_TRUE(running);
    EXPECT_FALSE(WakeJobClaim::try_claim());
    // A nullopt tells a job that did not run from one that ran and sent nothing, which would count
    // 0.
    EXPECT_EQ(run_wake_job({a}), std::nullopt);
    EXPECT_TRUE(wire.drain().empty());
    EXPECT_FALSE(log.contains(log::Level::info, "sent Wake-on-LAN packets"));

    running.reset();
    EXPECT_EQ(run_wake_job({a}), 12u);
    EXPECT_EQ(run_wake_job({a}), 12u) << "a finished job leaves the way free";
    EXPECT_EQ(wire.drain().size(), 24u);
}

}  // namespace
}  // namespace ov::client
