/*
 * Times how long writes have waited without one completing, unless a transport's own progress can
 * judge instead.
 */
#include "client/viewer/send_watch.hpp"

#include <utility>

namespace ov::client::viewer {

SendWatch::SendWatch(std::shared_ptr<const proto::SendProgress> transport) : quiet_since_(Clock::now()) {
    if (transport) transport_.emplace(std::move(transport));
}

void SendWatch::write_started(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    // Only the first of overlapping writes starts the clock; a later one must not hide a wait
    // already running.
    if (writing_ == 0) quiet_since_ = now;
    ++writing_;
}

void SendWatch::write_done(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    --writing_;
    // Any completion restarts the limit for writes still running.
    quiet_since_ = now;
}

bool SendWatch::stalled(Clock::time_point now, Clock::duration limit) {
    std::lock_guard lock(mutex_);
    if (transport_) return transport_->stalled(now, limit);
    return writing_ > 0 && now - quiet_since_ > limit;
}

asio::awaitable<Result<void>> WatchedSendStream::write_all(std::vector<std::uint8_t> bytes) {
    watch_->write_started(SendWatch::Clock::now());
    Result<void> written = co_await stream_->write_all(std::move(bytes));
    // Reached for a failed result too, or writing_ would stay raised and later read as a stall.
    watch_->write_done(SendWatch::Clock::now());
    co_return written;
}

}  // namespace ov::client::viewer
