#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace ov::kit {

// The deadlines of a repeating timer lie on a fixed grid, first + k × interval.
// When the run of deadline `current` starts at `now`, the next run is for the
// deadline after the latest one that has passed: deadlines missed while the
// queue was busy are skipped, never run in a burst, and the grid never moves.
inline std::uint64_t nextTimerTick(std::chrono::nanoseconds sinceFirst, std::chrono::nanoseconds interval,
                                   std::uint64_t current) {
    const std::uint64_t latestDue =
        sinceFirst < interval ? 0 : static_cast<std::uint64_t>(sinceFirst / interval);
    return std::max(current, latestDue) + 1;
}

}  // namespace ov::kit
