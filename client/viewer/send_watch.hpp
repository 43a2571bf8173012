#pragma once

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "proto/framing/stream.hpp"

namespace ov::client::viewer {

// The text a session or a transfer ends with when the host takes no more.
inline constexpr std::string_view host_stopped_reading = "el otro equipo ha dejado de recibir datos";

// Whether the session's stream still takes what the viewer writes to it.
// Something waits for the stream while a write runs or while its transport
// holds bytes it has not sent; the stream takes them when its transport
// sends bytes, or, for a stream without a transport of its own, when a write
// completes. A host that reads nothing lets the transport buffer a window's
// worth before the writes wait, so writes that complete prove nothing there.
// Safe to use from any thread.
class SendWatch {
public:
    using Clock = std::chrono::steady_clock;

    explicit SendWatch(std::shared_ptr<const proto::SendProgress> transport)
        : transport_(std::move(transport)), quiet_since_(Clock::now()) {}

    void write_started(Clock::time_point now);
    void write_done(Clock::time_point now);

    // Whether something has waited for the stream and the stream has taken
    // nothing for at least `limit`. Progress counts from the calls that saw it.
    bool stalled(Clock::time_point now, Clock::duration limit);

private:
    // Whether something waits for the stream; with mutex_ held.
    bool waiting() const;
    // Notes what the transport has sent since the last look; with mutex_ held.
    void look(Clock::time_point now);

    const std::shared_ptr<const proto::SendProgress> transport_;
    std::mutex mutex_;
    int writing_ = 0;                // guarded by mutex_
    std::uint64_t sent_ = 0;         // guarded by mutex_; as of the last look
    Clock::time_point quiet_since_;  // guarded by mutex_; since when the stream has taken nothing
};

// A send stream whose writes `watch` sees.
class WatchedSendStream final : public proto::SendStream {
public:
    WatchedSendStream(std::unique_ptr<proto::SendStream> stream, std::shared_ptr<SendWatch> watch)
        : stream_(std::move(stream)), watch_(std::move(watch)) {}

    asio::awaitable<Result<void>> write_all(std::vector<std::uint8_t> bytes) override;
    asio::awaitable<Result<void>> finish() override { return stream_->finish(); }
    void reset(std::uint64_t code) override { stream_->reset(code); }
    std::shared_ptr<const proto::SendProgress> progress() const override { return stream_->progress(); }

private:
    std::unique_ptr<proto::SendStream> stream_;
    std::shared_ptr<SendWatch> watch_;
};

}  // namespace ov::client::viewer
