#include "client/net/in_flight_limit.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

namespace ov::client {
namespace {

using namespace std::chrono_literals;

// At `at` the peer had acknowledged `delivered` bytes in all, we had
// received `received` bytes of its stream data in all, and the latest round
// trip was `round_trip`.
struct Look {
    std::chrono::milliseconds at;
    std::uint64_t delivered;
    std::optional<std::chrono::milliseconds> round_trip = 300ms;
    bool data_waiting = true;
    bool held_before = false;  // the limit held data back since the look before
    std::uint64_t received = 0;
};

struct LimitCase {
    const char* name;
    std::vector<Look> looks;
    std::optional<std::uint64_t> expected;  // none: no limit
    // The pace; none: unpaced. Only where the case is about it.
    std::optional<std::optional<std::uint64_t>> expected_pace = std::nullopt;
};

std::ostream& operator<<(std::ostream& out, const LimitCase& c) {
    return out << c.name;
}

// Looks every half second from `from` to `to`, each with the round trip
// `round_trip`, while the peer acknowledges `bytes_per_second` and sends us
// `peer_bytes_per_second`.
std::vector<Look> steady(std::chrono::milliseconds from, std::chrono::milliseconds to,
                         std::uint64_t bytes_per_second, std::chrono::milliseconds round_trip,
                         std::uint64_t peer_bytes_per_second = 0) {
    std::vector<Look> looks;
    for (auto at = from; at <= to; at += 500ms) {
        const auto ms = static_cast<std::uint64_t>(at.count());
        looks.push_back({.at = at,
                         .delivered = bytes_per_second * ms / 1000,
                         .round_trip = round_trip,
                         .received = peer_bytes_per_second * ms / 1000});
    }
    return looks;
}

// Looks every 250 ms for 3 s while the peer sends us 200 KB/s and its
// acknowledgements, waiting behind that data, come in one burst of 50 KB a
// second.
std::vector<Look> acknowledged_in_bursts() {
    std::vector<Look> looks;
    for (auto at = 0ms; at <= 3'000ms; at += 250ms) {
        const auto ms = static_cast<std::uint64_t>(at.count());
        looks.push_back({.at = at, .delivered = 50'000 * ((ms + 500) / 1'000), .received = 200 * ms});
    }
    return looks;
}

std::vector<Look> joined(std::vector<Look> first, const std::vector<Look>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

const LimitCase cases[] = {
    {"NoRoundTripYetSetsNoLimit", {{0ms, 0, std::nullopt}, {500ms, 500'000, std::nullopt}}, std::nullopt},
    {"NoWholeSpanYetSetsNoLimit", {{0ms, 0}, {200ms, 1'000'000}}, std::nullopt},
    // What was sent while nothing waited says nothing of the path.
    {"RatesMeasuredWhileNothingWaitedSetNoLimit",
     {{0ms, 0, 300ms, false}, {500ms, 50'000, 300ms, false}, {1'000ms, 150'000}},
     std::nullopt,
     std::optional<std::uint64_t>{}},
    // 64 KB/s over 20 ms: 8,960 bytes, less than the floor.
    {"ASlowShortLinkKeepsTheFloor", {{0ms, 0, 20ms}, {250ms, 16'000, 20ms}}, InFlightLimit::floor_bytes},
    // 1 MB/s over twice 300 ms and the headroom.
    {"ALongPathGetsTwoRoundTripsAndTheHeadroom", {{0ms, 0}, {500ms, 500'000}}, 700'000},
    // 100,000 bytes acknowledged at once after 50 ms are 200 KB/s over the span, not 2 MB/s.
    {"AcknowledgementsInABurstCountOverTheWholeSpan", {{0ms, 0}, {50ms, 100'000}, {500ms, 100'000}}, 140'000},
    // While the peer sends, its acknowledgements count over a second: 50 KB/s
    // over twice 300 ms and the headroom, not 200 KB/s.
    {"AcknowledgementsInBurstsWhileThePeerSendsCountOverASecond", acknowledged_in_bursts(), 35'000},
    {"TheHighestRateOfTheWindowCounts", {{0ms, 0}, {500ms, 500'000}, {1'000ms, 750'000}}, 700'000},
    {"ARateOlderThanTheWindowGivesWayToNewerOnes",
     {{0ms, 0}, {500ms, 500'000}, {3'000ms, 1'750'000}},
     350'000},
    {"ARateHoldsWhileLittleIsSent", {{0ms, 0}, {500ms, 500'000}, {5'500ms, 600'000, 300ms, false}}, 700'000},
    {"ARateMeasuredWhileNothingWaitedCountsWhenItIsHigher",
     {{0ms, 0}, {500ms, 50'000}, {1'000ms, 150'000, 300ms, false}},
     140'000},
    // Held back by the limit while the peer is quiet, the path carries only
    // what it delivers: 80 KB/s over twice 300 ms and the headroom.
    {"ARateMeasuredWhileTheLimitHeldDataBackCountsWhenThePeerIsQuiet",
     {{0ms, 0}, {500ms, 500'000}, {3'000ms, 700'000, 300ms, true, true}},
     56'000},
    // While the peer sends, our acknowledgements wait behind its data and a
    // held span shows less than the path carries: a lower rate measured then
    // does not replace the known one.
    {"ARateMeasuredWhileTheLimitHeldDataBackAndThePeerSentCountsOnlyWhenHigher",
     {{0ms, 0}, {500ms, 500'000}, {3'000ms, 700'000, 300ms, true, true, 2'000'000}},
     700'000},
    // Where the limit binds, stream data goes out at half again the rate.
    {"ThePaceIsHalfAboveTheRate", {{0ms, 0}, {500ms, 500'000}}, 700'000, 1'500'000},
    // A queue of ours or of another program's that comes and goes leaves
    // the shortest round trip of the window: 1 MB/s over 2 x 20 ms + 100 ms.
    {"TheShortestRoundTripOfTheWindowCounts",
     joined(steady(0ms, 2'000ms, 1'000'000, 20ms), steady(2'500ms, 9'000ms, 1'000'000, 400ms)), 140'000},
    // The path grew from 20 to 600 ms for good (a route change, or another
    // program's queue that stays): once the window has passed, the limit
    // covers the new round trip, 1 MB/s over 2 x 600 ms + 100 ms.
    {"ALastingGrowthOfTheRoundTripRaisesTheLimitWithinTheWindow",
     joined(steady(0ms, 2'000ms, 1'000'000, 20ms), steady(2'500ms, 13'000ms, 1'000'000, 600ms)), 1'300'000},
    // Round trips measured while the peer sends us its data take in the time
    // our acknowledgements wait behind it: however long they last, they do
    // not raise the limit (1 MB/s over 2 x 20 ms + 100 ms)...
    {"ARoundTripMeasuredWhileThePeerSendsItsDataDoesNotRaiseTheLimit",
     joined(steady(0ms, 2'000ms, 1'000'000, 20ms), steady(2'500ms, 13'000ms, 1'000'000, 600ms, 1'000'000)),
     140'000},
    // ...but a shorter one lowers it: 1 MB/s over 2 x 10 ms + 100 ms.
    {"AShorterRoundTripMeasuredWhileThePeerSendsLowersTheLimit",
     joined(steady(0ms, 2'000ms, 1'000'000, 20ms), steady(2'500ms, 4'000ms, 1'000'000, 10ms, 1'000'000)),
     120'000},
};

class InFlightLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(InFlightLimits, FollowTheDeliveredRateAndTheRecentShortestRoundTrip) {
    const LimitCase& c = GetParam();
    InFlightLimit limit;
    for (const Look& look : c.looks) {
        if (look.held_before) limit.note_held();
        limit.note_delivered(look.at, look.delivered, look.received, look.data_waiting);
        if (look.round_trip) limit.note_round_trip(look.at, *look.round_trip);
    }
    EXPECT_EQ(limit.bytes(), c.expected);
    if (c.expected_pace) {
        EXPECT_EQ(limit.bytes_per_second(), *c.expected_pace);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, InFlightLimits, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

}  // namespace
}  // namespace ov::client
