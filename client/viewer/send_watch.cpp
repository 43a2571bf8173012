#include "client/viewer/send_watch.hpp"

#include <utility>

namespace ov::client::viewer {

void SendWatch::write_started(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (!waiting()) quiet_since_ = now;
    ++writing_;
}

void SendWatch::write_done(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    --writing_;
    if (!transport_) quiet_since_ = now;
}

bool SendWatch::stalled(Clock::time_point now, Clock::duration limit) {
    std::lock_guard lock(mutex_);
    look(now);
    if (!waiting()) {
        quiet_since_ = now;
        return false;
    }
    return now - quiet_since_ >= limit;
}

bool SendWatch::waiting() const {
    if (writing_ > 0) return true;
    return transport_ && transport_->written.load() > transport_->sent.load();
}

void SendWatch::look(Clock::time_point now) {
    if (!transport_) return;
    const std::uint64_t sent = transport_->sent.load();
    if (sent != sent_) {
        sent_ = sent;
        quiet_since_ = now;
    }
}

asio::awaitable<Result<void>> WatchedSendStream::write_all(std::vector<std::uint8_t> bytes) {
    watch_->write_started(SendWatch::Clock::now());
    Result<void> written = co_await stream_->write_all(std::move(bytes));
    watch_->write_done(SendWatch::Clock::now());
    co_return written;
}

}  // namespace ov::client::viewer
