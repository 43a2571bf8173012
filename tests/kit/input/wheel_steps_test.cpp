#include "kit/input/wheel_steps.hpp"

#include <gtest/gtest.h>

#include <limits>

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

}  // namespace
}  // namespace ov::kit
