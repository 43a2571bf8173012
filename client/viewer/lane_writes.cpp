#include "client/viewer/lane_writes.hpp"

namespace ov::client::viewer {

void LaneWrites::queued() {
    std::lock_guard lock(mutex_);
    ++state_.queued;
}

void LaneWrites::started() {
    std::lock_guard lock(mutex_);
    ++state_.started;
}

void LaneWrites::finished(Clock::time_point now) {
    // Writes never overlap: what the stream has taken ends with this one.
    const std::uint64_t end = transport_ ? transport_->written.load() : 0;
    std::lock_guard lock(mutex_);
    ++state_.finished;
    state_.end_offset = end;
    state_.last_finished_at = now;
}

LaneWrites::State LaneWrites::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

}  // namespace ov::client::viewer
