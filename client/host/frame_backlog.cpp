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
    std::lock_guard lock(mutex_);
    look(now);
    return !waiting_.empty() && now - waiting_.front().at > max_wait;
}

bool FrameBacklog::silent(Clock::time_point now) {
    if (!transport_) return false;
    std::lock_guard lock(mutex_);
    look(now);
    return unmoved_since_ && now - *unmoved_since_ > max_silence;
}

void FrameBacklog::look(Clock::time_point now) {
    // Sent first: whatever was sent had been written by then.
    const std::uint64_t sent = transport_->sent.load();
    const std::uint64_t written = transport_->written.load();
    if (written <= sent) {
        unmoved_since_.reset();
    } else if (sent != sent_ || !unmoved_since_) {
        unmoved_since_ = now;
    }
    sent_ = sent;
    while (!waiting_.empty() && waiting_.front().end_offset <= sent) waiting_.pop_front();
}

}  // namespace ov::client
