#pragma once

#include <cstdint>

namespace ov::kit {

// The single time base of every frame time stamp: ticks of the monotonic
// clock. On Linux a tick is one nanosecond of CLOCK_MONOTONIC, which does not
// count while the machine sleeps and never goes backwards.
struct HostClock {
    HostClock() = delete;

    // The current tick count.
    static std::uint64_t now();

    // Milliseconds from `from` to `to`; 0 when `to` is earlier, never negative.
    static double milliseconds(std::uint64_t from, std::uint64_t to);
};

}  // namespace ov::kit
