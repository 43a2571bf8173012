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

// At `at` the peer had acknowledged `delivered` bytes in all.
struct Look {
    std::chrono::milliseconds at;
    std::uint64_t delivered;
    bool data_waiting = true;
};

struct LimitCase {
    const char* name;
    std::vector<Look> looks;
    std::optional<std::chrono::milliseconds> min_rtt;
    std::optional<std::uint64_t> expected;  // none: no limit
};

std::ostream& operator<<(std::ostream& out, const LimitCase& c) {
    return out << c.name;
}

const LimitCase cases[] = {
    {"NoRoundTripYetSetsNoLimit", {{0ms, 0}, {500ms, 500'000}}, std::nullopt, std::nullopt},
    {"NoWholeSpanYetSetsNoLimit", {{0ms, 0}, {200ms, 1'000'000}}, 300ms, std::nullopt},
    // What was sent while nothing waited says nothing of the path.
    {"RatesMeasuredWhileNothingWaitedSetNoLimit",
     {{0ms, 0, false}, {500ms, 50'000, false}, {1'000ms, 150'000}},
     300ms,
     std::nullopt},
    // 64 KB/s over 20 ms: 8,960 bytes, less than the floor.
    {"ASlowShortLinkKeepsTheFloor", {{0ms, 0}, {250ms, 16'000}}, 20ms, InFlightLimit::floor_bytes},
    // 1 MB/s over twice 300 ms and the headroom.
    {"ALongPathGetsTwoRoundTripsAndTheHeadroom", {{0ms, 0}, {500ms, 500'000}}, 300ms, 700'000},
    // 100,000 bytes acknowledged at once after 50 ms are 200 KB/s over the span, not 2 MB/s.
    {"AcknowledgementsInABurstCountOverTheWholeSpan",
     {{0ms, 0}, {50ms, 100'000}, {500ms, 100'000}},
     300ms,
     140'000},
    {"TheHighestRateOfTheWindowCounts", {{0ms, 0}, {500ms, 500'000}, {1'000ms, 750'000}}, 300ms, 700'000},
    {"ARateOlderThanTheWindowGivesWayToNewerOnes",
     {{0ms, 0}, {500ms, 500'000}, {3'000ms, 1'750'000}},
     300ms,
     350'000},
    {"ARateHoldsWhileLittleIsSent", {{0ms, 0}, {500ms, 500'000}, {5'500ms, 600'000, false}}, 300ms, 700'000},
    {"ARateMeasuredWhileNothingWaitedCountsWhenItIsHigher",
     {{0ms, 0}, {500ms, 50'000}, {1'000ms, 150'000, false}},
     300ms,
     140'000},
};

class InFlightLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(InFlightLimits, FollowTheDeliveredRateAndTheShortestRoundTrip) {
    const LimitCase& c = GetParam();
    InFlightLimit limit;
    for (const Look& look : c.looks) limit.note_delivered(look.at, look.delivered, look.data_waiting);
    EXPECT_EQ(limit.bytes(c.min_rtt), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, InFlightLimits, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

}  // namespace
}  // namespace ov::client
