#include "kit/frames/host_clock.hpp"

#include <time.h>

namespace ov::kit {

namespace {

// Ticks are nanoseconds, so the ratio of ticks to nanoseconds is 1/1. The
// conversion keeps the ratio so that a clock with another tick length only
// changes these two numbers.
constexpr double kTimebaseNumerator = 1.0;
constexpr double kTimebaseDenominator = 1.0;

}  // namespace

std::uint64_t HostClock::now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

double HostClock::milliseconds(std::uint64_t from, std::uint64_t to) {
    if (to < from) return 0.0;
    const auto difference = static_cast<double>(to - from);
    return difference * kTimebaseNumerator / kTimebaseDenominator / 1'000'000.0;
}

}  // namespace ov::kit
