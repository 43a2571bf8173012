#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "testing/impairment/link_direction.hpp"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;
using Clock = LinkDirection::Clock;

const Clock::time_point run_start{};

// A home link's downlink: 10 Mbit/s, a queue of 500 ms of it, 20 ms each way.
const Impairment home_link{.delay = 20ms, .rate_bps = 10'000'000, .queue_bytes = 625'000};
constexpr auto queue_time = 500ms;
constexpr double packets_per_second = 10'000'000 / 8.0 / 1500;

// How long a one-byte datagram offered at `at` waits in the queue.
Clock::duration queue_wait(LinkDirection& link, Clock::time_point at) {
    const auto fate = link.offer(1, at);
    EXPECT_EQ(fate.size(), 1u);
    return fate.empty() ? Clock::duration::zero() : fate[0] - at - link.impairment().delay;
}

LinkDirection loaded_link(Impairment impairment = home_link) {
    impairment.competing_flows = 1;
    LinkDirection link(impairment, 1);
    link.set_return_delay(20ms);
    return link;
}

TEST(CompetingFlow, AloneItKeepsTheQueueMostlyFullAndLosesFewPackets) {
    LinkDirection link = loaded_link();
    // Slow start overshoots the queue at first; then the flow settles.
    for (auto at = run_start; at < run_start + 10s; at += 5ms) queue_wait(link, at);
    const auto settled = link.counts();
    Clock::duration shortest = queue_time;
    for (auto at = run_start + 10s; at < run_start + 40s; at += 5ms)
        shortest = std::min(shortest, queue_wait(link, at));

    // CUBIC leaves 0.7 of its window at a loss: the queue keeps well over half.
    EXPECT_GT(shortest, queue_time / 2);
    const auto sent = link.counts().competing_sent - settled.competing_sent;
    const auto overflowed = link.counts().competing_overflowed - settled.competing_overflowed;
    // It sends as fast as the link carries, and goes on probing for more.
    EXPECT_NEAR(static_cast<double>(sent), 30 * packets_per_second, 0.02 * 30 * packets_per_second);
    EXPECT_GT(overflowed, 0u);
    EXPECT_LT(static_cast<double>(overflowed), 0.01 * static_cast<double>(sent));
    EXPECT_EQ(link.counts().overflowed, 0u);
}

// A second flow like it, started later and sending through `offer` as
// another program's would, ends up with about half the link.
TEST(CompetingFlow, ASecondFlowLikeItGetsAFairShare) {
    LinkDirection link = loaded_link();
    const auto through_link = [&link](Clock::time_point at) {
        const auto fate = link.offer(CompetingFlow::packet_bytes, at);
        // One that finds no room found the queue full.
        return fate.empty() ? CompetingFlow::Queued{false, at + queue_time}
                            : CompetingFlow::Queued{true, fate[0] - home_link.delay};
    };
    const auto path_delay = 2 * home_link.delay;
    auto at = run_start;
    for (; at < run_start + 10s; at += 1ms) queue_wait(link, at);
    CompetingFlow second(at, path_delay, through_link);
    for (; at < run_start + 100s; at += 1ms) second.run_until(at, path_delay, through_link);
    const auto settled = link.counts();
    for (; at < run_start + 300s; at += 1ms) second.run_until(at, path_delay, through_link);
    const auto after = link.counts();

    const auto first_carried = (after.competing_sent - settled.competing_sent) -
                               (after.competing_overflowed - settled.competing_overflowed);
    const auto second_carried = (after.offered - settled.offered) - (after.overflowed - settled.overflowed);
    const double first_share = static_cast<double>(first_carried) / (200 * packets_per_second);
    const double second_share = static_cast<double>(second_carried) / (200 * packets_per_second);
    EXPECT_GT(first_share, 0.35);
    EXPECT_GT(second_share, 0.35);
    EXPECT_NEAR(first_share + second_share, 1.0, 0.02);
}

TEST(CompetingFlow, ItSendsOnlyWhileSwitchedOn) {
    LinkDirection link(home_link, 1);
    link.set_return_delay(20ms);
    EXPECT_LT(queue_wait(link, run_start), 1ms);
    EXPECT_EQ(link.counts().competing_sent, 0u);

    Impairment loaded = home_link;
    loaded.competing_flows = 1;
    link.set(loaded);
    for (auto at = run_start + 1s; at < run_start + 10s; at += 10ms) queue_wait(link, at);
    EXPECT_GT(queue_wait(link, run_start + 10s), queue_time / 2);

    link.set(home_link);
    const auto sent = link.counts().competing_sent;
    // What it had queued goes out; nothing more comes.
    EXPECT_GT(queue_wait(link, run_start + 10s + 10ms), queue_time / 2);
    EXPECT_LT(queue_wait(link, run_start + 10s + queue_time + 10ms), 1ms);
    EXPECT_EQ(link.counts().competing_sent, sent);
}

}  // namespace
}  // namespace ov::testing
