/*
 * Judges from the stream's byte counters whether video is held up in the transport. The writer
 * records where frames end and when file data went; stalled discards entries already sent, checks
 * the oldest one left and notes the time of a stall for file_data_share_wait. The acknowledged
 * rate is sampled only in stalled, so both estimates built on it depend on that method being
 * called.
 */
#include "client/host/frame_backlog.hpp"

#include "proto/messages/bounds.hpp"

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
    acked_rate_.look(now, transport_->acked.load());
    const bool stalled = (!waiting_.empty() && now - waiting_.front().at > max_wait) || behind_file_data(now);
    if (stalled) last_stall_ = now;
    return stalled;
}

void FrameBacklog::file_data_written(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    last_file_data_ = now;
}

bool FrameBacklog::behind_file_data(Clock::time_point now) const {
    if (!last_file_data_ || now - *last_file_data_ > file_data_span) return false;
    const std::optional<std::uint64_t> rate = acked_rate_.bytes_per_second();
    const auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(max_wait).count();
    // At 1000000 bytes per second, 100 ms allow 100000 unsent bytes; more counts as a stall.
    return rate && transport_->unsent() > *rate * static_cast<std::uint64_t>(wait_ms) / 1000;
}

std::optional<FrameBacklog::Clock::duration> FrameBacklog::file_data_share_wait(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (!last_stall_ || now - *last_stall_ >= held_back_span) return std::nullopt;
    const std::optional<std::uint64_t> rate = acked_rate_.bytes_per_second();
    // A zero rate gives no estimate and would divide by zero below.
    if (!rate || *rate == 0) return std::nullopt;
    // At 65536 bytes per second a 64 KiB chunk takes one second, above long_hold, so the wait is
    // about 667 ms.
    const auto chunk_time = std::chrono::duration_cast<Clock::duration>(
        std::chrono::microseconds(proto::max_file_chunk_bytes * 1'000'000 / *rate));
    if (chunk_time <= long_hold) return std::nullopt;
    return chunk_time * 2 / 3;
}

bool FrameBacklog::silent(Clock::time_point now) {
    if (!transport_) return false;
    std::lock_guard lock(mutex_);
    // The constructor fills read_stall_ whenever there is a transport, so the check above also
    // covers this dereference.
    return read_stall_->stalled(now, max_silence);
}

void FrameBacklog::forget_sent() {
    const std::uint64_t sent = transport_->sent.load();
    while (!waiting_.empty() && waiting_.front().end_offset <= sent) waiting_.pop_front();
}

}  // namespace ov::client
