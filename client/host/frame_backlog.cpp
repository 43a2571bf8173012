#include "client/host/frame_backlog.hpp"

#include <algorithm>

namespace ov::client {

void FrameBacklog::frame_written(Clock::time_point now) {
    if (!transport_) return;
    const std::uint64_t end = transport_->written.load();
    std::lock_guard lock(mutex_);
    waiting_.push_back({end, now});
}

bool FrameBacklog::stalled(Clock::time_point now) {
    if (!transport_) return false;
    std::lock_guard lock(mutex_);
    look(now);
    return !waiting_.empty() && now - waiting_.front().at > max_wait;
}

bool FrameBacklog::silent(Clock::time_point now) {
    if (!transport_) return false;
    std::lock_guard lock(mutex_);
    look(now);
    return !waiting_.empty() && now - std::max(waiting_.front().at, moved_at_) > max_silence;
}

void FrameBacklog::look(Clock::time_point now) {
    const std::uint64_t sent = transport_->sent.load();
    if (sent != sent_) {
        sent_ = sent;
        moved_at_ = now;
    }
    while (!waiting_.empty() && waiting_.front().end_offset <= sent) waiting_.pop_front();
}

}  // namespace ov::client
