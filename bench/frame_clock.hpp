#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "tests/client/network/viewer_received.hpp"

namespace ov::bench {

// Notes when each frame reached the viewer, keeping no frame data.
struct FrameClock : testing::FrameArrivals {
    FrameClock() : FrameArrivals(Frames::timed_only) {}
};

// The value `share` of the way up `values` (0.5: the median); -1 when there are none.
inline double percentile(std::vector<double> values, double share) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

}  // namespace ov::bench
