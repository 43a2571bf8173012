#include "client/host/frame_backlog.hpp"

namespace ov::client {

FrameBacklog::FrameBacklog(std::shared_ptr<const proto::SendProgress> transport)
    : transport_(std::move(transport)) {
    if (transport_) read_stall_.emplace(transport_);
}

void FrameBacklog::frame_written(Clock::time_point now) {
    if (!transport_) return;
    const std::uint64_t end = transport_->written.load();
    std::lock_guard lock(mutex_);
    waiting_.push_back({end, now});
}

bool FrameBacklog::stalled(Clock::time_point now) {
    if (!transport_) return false;
    std::lock_guard lock(mutex_);
    forget_sent();
    return !waiting_.empty() && now - waiting_.front().at > max_wait;
}

bool FrameBacklog::silent(Clock::time_point now) {
    if (!transport_) return false;
    std::lock_guard lock(mutex_);
    return read_stall_->stalled(now, max_silence);
}

void FrameBacklog::forget_sent() {
    const std::uint64_t sent = transport_->sent.load();
    while (!waiting_.empty() && waiting_.front().end_offset <= sent) waiting_.pop_front();
}

}  // namespace ov::client
