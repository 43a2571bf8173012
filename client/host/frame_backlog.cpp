#include "client/host/frame_backlog.hpp"

namespace ov::client {

void FrameBacklog::frame_written(Clock::time_point now) {
    if (!transport_) return;
    const std::uint64_t end = transport_->written.load();
    std::lock_guard lock(mutex_);
    waiting_.push_back({end, now});
}

bool FrameBacklog::stalled(Clock::time_point now) {
    if (!transport_) return false;
    const std::uint64_t sent = transport_->sent.load();
    std::lock_guard lock(mutex_);
    while (!waiting_.empty() && waiting_.front().end_offset <= sent) waiting_.pop_front();
    return !waiting_.empty() && now - waiting_.front().at > max_wait;
}

}  // namespace ov::client
