#include "client/host/acked_rate.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using Clock = AckedRate::Clock;

const Clock::time_point first_look = Clock::time_point{} + 1h;

TEST(AckedRateTest, TheRateIsOverTheLastSpanOnceHalfOfItIsCovered) {
    AckedRate rate;
    // 1,000 bytes acknowledged every 10 ms: 100,000 a second.
    for (int i = 0; i < 40; ++i) rate.look(first_look + i * 10ms, static_cast<std::uint64_t>(i) * 1'000);
    EXPECT_EQ(rate.bytes_per_second(), std::nullopt) << "390 ms covered";
    for (int i = 40; i <= 200; ++i) rate.look(first_look + i * 10ms, static_cast<std::uint64_t>(i) * 1'000);
    EXPECT_EQ(rate.bytes_per_second(), 100'000u);
    // Then nothing more for a whole span: the old rate is forgotten.
    for (int i = 1; i <= 25; ++i) rate.look(first_look + 2s + i * 50ms, 200'000);
    EXPECT_EQ(rate.bytes_per_second(), 0u);
}

}  // namespace
}  // namespace ov::client
