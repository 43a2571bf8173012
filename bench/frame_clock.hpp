#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "tests/client/viewer/recording_delegate.hpp"

namespace ov::bench {

// Notes when each frame reached the viewer, keeping no frame data.
class FrameClock : public client::RecordingDelegate {
public:
    using Clock = std::chrono::steady_clock;

    void on_frame(proto::VideoFrame frame) override {
        std::lock_guard lock(mutex_);
        arrivals_.emplace(frame.sequence, Clock::now());
    }
    std::map<std::uint64_t, Clock::time_point> arrivals() const {
        std::lock_guard lock(mutex_);
        return arrivals_;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::uint64_t, Clock::time_point> arrivals_;
};

// The value `share` of the way up `values` (0.5: the median); -1 when there are none.
inline double percentile(std::vector<double> values, double share) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

}  // namespace ov::bench
