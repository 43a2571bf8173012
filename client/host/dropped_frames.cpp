#include "client/host/dropped_frames.hpp"

#include <utility>

namespace ov::client {

void DroppedFrames::dropped() {
    std::lock_guard lock(mutex_);
    owed_ = true;
}

bool DroppedFrames::ask_now(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    // Nothing is pending for the limiter: the key frame asked for last may
    // be among the frames dropped. A request already held is served when due.
    const bool owed = std::exchange(owed_, false);
    if (owed && answers_.requested(now, false)) return true;
    return answers_.take_due(now, false);
}

}  // namespace ov::client
