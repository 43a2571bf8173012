#include "kit/input/wheel_steps.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace ov::kit {
namespace {

TEST(WheelSteps, ExtremeDeltasNeitherOverflowNorLoseTheirSign) {
    WheelSteps steps;
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(steps.add(11), 0);
    EXPECT_EQ(steps.add(kMax), (std::int64_t{kMax} + 11) / 12);
    EXPECT_EQ(steps.add(kMin), kMin / 12);
    EXPECT_EQ(steps.add(-4), -1);  // -8 carried from kMin, -4 more: a step
}

// Scrolls waiting together become one: their deltas added, each and the sum
// within the sane range, so that even the largest finite deltas never add up
// to one that is not finite; a scroll with a delta that is not finite joins none.
TEST(JoinedScrolls, AddTheDeltasWithinTheSaneRangeAndLeaveNonFiniteScrollsApart) {
    using Scroll = RemoteInput::Scroll;
    constexpr double kHuge = std::numeric_limits<double>::max();
    const struct {
        const char* name;
        Scroll earlier;
        Scroll later;
        std::optional<Scroll> joined;
    } cases[] = {
        {"added", {1.5, -3}, {2, 5}, Scroll{3.5, 2}},
        {"opposite ways", {0, 36}, {0, -12}, Scroll{0, 24}},
        {"beyond the range",
         {kMaxScrollPixels, 0},
         {1, -kMaxScrollPixels - 1},
         Scroll{kMaxScrollPixels, -kMaxScrollPixels}},
        {"the largest finite deltas",
         {kHuge, -kHuge},
         {kHuge, -kHuge},
         Scroll{kMaxScrollPixels, -kMaxScrollPixels}},
        {"a huge delta and its opposite", {-kHuge, 0}, {kHuge, 0}, Scroll{0, 0}},
        {"not a number", {0, NAN}, {0, 12}, std::nullopt},
        {"infinite", {0, 12}, {INFINITY, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(joinedScrolls(c.earlier, c.later), c.joined) << c.name;
    }
}

}  // namespace
}  // namespace ov::kit
