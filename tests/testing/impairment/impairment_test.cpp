/*
 * Tests the simulated link at two levels. The LinkDirection tests offer datagrams at invented
 * times and check the returned fate: an empty list for a lost datagram, one arrival time for a
 * delivered one, two for a duplicate. They therefore need no waiting and repeat exactly for a
 * given seed. The ImpairmentRelay tests use real sockets and the real clock: a RelayClient sends
 * to the relay, the relay passes the datagram to an EchoTarget, and the answer comes back through
 * the other direction.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testing/impairment/impairment_relay.hpp"
#include "testing/impairment/link_direction.hpp"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;
using Clock = LinkDirection::Clock;
using Times = std::vector<Clock::time_point>;

// Offers carry times counted from the clock's epoch, so 100,000 datagrams 1 ms apart cover 100
// simulated seconds without any waiting.
const Clock::time_point t0{};

// The fates of `count` datagrams of 1200 bytes offered 1 ms apart.
std::vector<Times> fates(LinkDirection& link, int count, std::chrono::microseconds spacing = 1ms) {
    std::vector<Times> all;
    for (int i = 0; i < count; ++i) all.push_back(link.offer(1200, t0 + i * spacing));
    return all;
}

// Both counts are converted first, since integer division would turn every share below one into 0.
double share(std::uint64_t part, std::uint64_t whole) {
    return static_cast<double>(part) / static_cast<double>(whole);
}

TEST(LinkDirection, TheSameSeedGivesTheSameFatesAndAnotherSeedOthers) {
    const Impairment rough{.delay = 20ms,
                           .jitter = 10ms,
                           .loss = 0.1,
                           .burst_start = 0.01,
                           .burst_end = 0.3,
                           .reorder = 0.05,
                           .duplicate = 0.05,
                           .rate_bps = 10'000'000};
    LinkDirection first(rough, 42), again(rough, 42), other(rough, 43);
    const auto expected = fates(first, 2000);
    EXPECT_EQ(fates(again, 2000), expected);
    EXPECT_NE(fates(other, 2000), expected);
}

TEST(LinkDirection, LossRatesFollowTheSettings) {
    struct Case {
        const char* name;
        Impairment impairment;
        double lost_share;
    };
    const Case cases[] = {
        {"perfect", {}, 0.0},
        {"2% at random", {.loss = 0.02}, 0.02},
        {"30% at random", {.loss = 0.3}, 0.3},
        // Bursts start once in 200 datagrams and lose 11 on average: 11 / 210 lost.
        {"bursts", {.burst_start = 0.005, .burst_end = 0.1}, 11.0 / 210.0},
        {"cut", {.loss = 1.0}, 1.0},
    };
    for (const Case& c : cases) {
        LinkDirection link(c.impairment, 7);
        fates(link, 100'000);
        // With 30% loss over 100,000 datagrams the share's standard deviation is about 0.0014, so
        // 0.01 leaves ample room while still telling the cases apart from a wrong setting.
        EXPECT_NEAR(share(link.counts().lost, link.counts().offered), c.lost_share, 0.01) << c.name;
    }
}

TEST(LinkDirection, BurstsLoseRunsOfDatagramsNotScatteredOnes) {
    LinkDirection link({.burst_start = 0.005, .burst_end = 0.1}, 3);
    int runs = 0, lost = 0;
    bool in_run = false;
    for (const Times& fate : fates(link, 100'000)) {
        if (fate.empty()) {
            ++lost;
            // Only the first loss after a delivery opens a run: lost, lost, delivered, lost makes
            // two runs and three losses.
            if (!in_run) ++runs;
        }
        in_run = fate.empty();
    }
    // Guards the division below; without a single run there is no average to check.
    ASSERT_GT(runs, 0);
    // A burst loses the datagram that starts it and 1 / burst_end more on average.
    EXPECT_NEAR(static_cast<double>(lost) / runs, 11.0, 1.0);
}

TEST(LinkDirection, DelayAndJitterStayInTheirBoundsAndKeepTheOrder) {
    LinkDirection link({.delay = 50ms, .jitter = 20ms}, 5);
    Clock::time_point previous{};
    for (int i = 0; i < 5000; ++i) {
        // Sent 0.1 ms apart with up to 20 ms of jitter, datagrams delayed independently would
        // often swap places, so the order check below has something to catch.
        const auto sent = t0 + i * 100us;
        const Times fate = link.offer(1200, sent);
        ASSERT_EQ(fate.size(), 1u);
        EXPECT_GE(fate[0], sent + 50ms);
        EXPECT_LE(fate[0], sent + 70ms);
        EXPECT_GE(fate[0], previous) << "datagram " << i << " overtook the one before it";
        previous = fate[0];
    }
}

TEST(LinkDirection, TheRateLimitSpacesDatagramsAndItsFullQueueDropsTheRest) {
    // 1 Mbit/s: 1000 bytes take 8 ms; the queue holds ten of them.
    LinkDirection link({.delay = 10ms, .rate_bps = 1'000'000, .queue_bytes = 10'000}, 1);
    std::vector<Times> burst;
    for (int i = 0; i < 15; ++i) burst.push_back(link.offer(1000, t0));
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(burst[i].size(), 1u) << i;
        // All are offered at once, so each waits for those ahead of it: the first arrives after 10
        // + 8 = 18 ms, the tenth after 10 + 80 = 90 ms.
        EXPECT_EQ(burst[i][0], t0 + 10ms + (i + 1) * 8ms) << i;
    }
    for (int i = 10; i < 15; ++i) EXPECT_TRUE(burst[i].empty()) << i;
    EXPECT_EQ(link.counts().overflowed, 5u);

    // Once the queue has drained the link takes datagrams again.
    const Times later = link.offer(1000, t0 + 200ms);
    ASSERT_EQ(later.size(), 1u);
    // The ten queued datagrams were through after 80 ms, so this one waits for nobody: 8 ms on the
    // wire and 10 ms of delay, 218 ms after the start.
    EXPECT_EQ(later[0], t0 + 200ms + 8ms + 10ms);
}

TEST(LinkDirection, ReorderedDatagramsAreOvertakenAndDuplicatesComeTwice) {
    LinkDirection link({.delay = 10ms, .reorder = 0.1, .reorder_gap = 5ms, .duplicate = 0.05}, 11);
    const auto all = fates(link, 20'000, 1ms);
    EXPECT_NEAR(share(link.counts().reordered, 20'000), 0.1, 0.01);
    EXPECT_NEAR(share(link.counts().duplicated, 20'000), 0.05, 0.01);
    int overtaken = 0, twice = 0;
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
        if (all[i].size() == 2) {
            ++twice;
            EXPECT_EQ(all[i][0], all[i][1]);
        }
        // A datagram held back at time i arrives at i + 15 ms and the next, if not held back, at i
        // + 11 ms. Only the direct successor is compared, so each held datagram counts once at
        // most.
        if (all[i + 1][0] < all[i][0]) ++overtaken;
    }
    // The loop stops before the last datagram because it looks one ahead, so a duplicate there is
    // taken off the link's count: the comparison yields 1 or 0.
    EXPECT_EQ(static_cast<std::uint64_t>(twice), link.counts().duplicated - (all.back().size() == 2));
    // Datagrams 1 ms apart overtake one held back by 5 ms, unless held back themselves.
    EXPECT_NEAR(share(static_cast<std::uint64_t>(overtaken), 20'000), 0.1 * 0.9, 0.015);
}

TEST(LinkDirection, ANewSettingAppliesToLaterDatagramsOnly) {
    LinkDirection link({.delay = 100ms}, 1);
    const Times before = link.offer(100, t0);
    link.set({.loss = 1.0});
    EXPECT_TRUE(link.offer(100, t0 + 1ms).empty());
    link.set({.delay = 1ms});
    // By its own delay this datagram would arrive at 2 + 1 = 3 ms, long before the first one at
    // 100 ms.
    const Times after = link.offer(100, t0 + 2ms);
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(before[0], t0 + 100ms);
    // Nothing overtakes what is already underway.
    EXPECT_EQ(after[0], t0 + 100ms);
}

// A UDP socket on loopback that answers every datagram with "<datagram>@<sender's port>".
class EchoTarget {
public:
    EchoTarget() : socket_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is left at zero, so the kernel picks a free one and tests running side by side
        // do not collide; getsockname then tells which it was.
        EXPECT_EQ(::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t length = sizeof address;
        ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, when the socket is bound and its port known.
        thread_ = std::thread([this] { run(); });
    }
    ~EchoTarget() {
        // The flag must be set before the join, or run() would never return. Joining here, before
        // the members are destroyed, keeps the thread from using a socket that is gone.
        stop_ = true;
        thread_.join();
    }
    asio::ip::udp::endpoint address() const { return {asio::ip::address_v4::loopback(), port_}; }

private:
    void run() {
        char buffer[2048];
        while (!stop_) {
            pollfd fd{socket_.get(), POLLIN, 0};
            // The 20 ms limit bounds how long the destructor waits: a quiet socket still brings
            // the loop back to its check of stop_.
            if (::poll(&fd, 1, 20) <= 0) continue;
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const auto n = ::recvfrom(socket_.get(), buffer, sizeof buffer, 0,
                                      reinterpret_cast<sockaddr*>(&from), &length);
            if (n <= 0) continue;
            const std::string answer = std::string(buffer, n) + "@" + std::to_string(ntohs(from.sin_port));
            ::sendto(socket_.get(), answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from),
                     length);
        }
    }

    client::UniqueFd socket_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A client socket on loopback that sends through the relay.
class RelayClient {
public:
    explicit RelayClient(const asio::ip::udp::endpoint& relay) : socket_(::socket(AF_INET, SOCK_DGRAM, 0)) {
        // Connecting a UDP socket fixes its peer: send() needs no address, and only datagrams from
        // the relay's address are received.
        EXPECT_EQ(::connect(socket_.get(), relay.data(), static_cast<socklen_t>(relay.size())), 0);
    }
    void send(const std::string& text) { ::send(socket_.get(), text.data(), text.size(), 0); }
    // The next answer within `limit`, or none.
    std::optional<std::string> receive(std::chrono::milliseconds limit = 1s) {
        pollfd fd{socket_.get(), POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(limit.count())) <= 0) return std::nullopt;
        char buffer[2048];
        const auto n = ::recv(socket_.get(), buffer, sizeof buffer, 0);
        // An empty datagram gives an empty string; only a failed read or a timeout gives none.
        return n < 0 ? std::nullopt : std::optional<std::string>(std::string(buffer, n));
    }

private:
    client::UniqueFd socket_;
};

TEST(ImpairmentRelay, CarriesEachClientsDatagramsBothWaysAfterBothDelays) {
    EchoTarget target;
    ImpairmentRelay relay(target.address(), {.up = {.delay = 30ms}, .down = {.delay = 20ms}});
    RelayClient first(relay.address()), second(relay.address());

    const auto sent = Clock::now();
    first.send("uno");
    const auto answer = first.receive();
    const auto round_trip = Clock::now() - sent;
    second.send("dos");
    const auto other = second.receive();

    ASSERT_TRUE(answer);
    ASSERT_TRUE(other);
    // The delays add up, 30 ms up and 20 ms down, so less than 50 ms would mean one was skipped.
    // The upper bound is loose to allow for a busy machine.
    EXPECT_GE(round_trip, 50ms);
    EXPECT_LT(round_trip, 500ms);
    // Each client has an address of its own at the target, and each gets its own answers.
    ASSERT_TRUE(answer->starts_with("uno@"));
    ASSERT_TRUE(other->starts_with("dos@"));
    // Dropping the first four characters, "uno@" or "dos@", leaves the sender's port as the target
    // saw it.
    EXPECT_NE(answer->substr(4), other->substr(4));
    EXPECT_EQ(relay.up_counts().offered, 2u);
    EXPECT_EQ(relay.down_counts().offered, 2u);
}

TEST(ImpairmentRelay, ABlockedDirectionPassesNothingUntilItIsOpenedAgain) {
    EchoTarget target;
    ImpairmentRelay relay(target.address(), {});
    RelayClient client(relay.address());
    relay.set_down({.loss = 1.0});
    client.send("perdido");
    // The wait also gives the datagram time to reach the target and its answer time to reach the
    // relay, so the counts below are read after the loss.
    EXPECT_EQ(client.receive(200ms), std::nullopt);
    EXPECT_EQ(relay.up_counts().lost, 0u);
    EXPECT_EQ(relay.down_counts().lost, 1u);

    relay.set_both({});
    client.send("vuelve");
    const auto answer = client.receive();
    ASSERT_TRUE(answer);
    // The answer lost earlier must stay lost: were it merely held back, "perdido@" could come out
    // here first.
    EXPECT_TRUE(answer->starts_with("vuelve@"));
}

}  // namespace
}  // namespace ov::testing
