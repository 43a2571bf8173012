#pragma once

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "client/net/read_stall.hpp"
#include "proto/framing/stream.hpp"

namespace ov::client::viewer {

// The text a session or a transfer ends with when the host takes no more.
inline constexpr std::string_view host_stopped_reading = "el otro equipo ha dejado de recibir datos";

// Whether the session's stream still takes what the viewer writes to it.
// With a transport of its own, the stream's progress tells (`ReadStall`):
// the host has stopped reading when it holds the stream at its credit, or
// acknowledges nothing of what waits. A host that reads nothing lets the
// transport buffer a window's worth before the writes wait, so writes that
// complete prove nothing there. A stream without one takes what is written
// when a write completes: something waits for it while a write runs.
// Safe to use from any thread.
class SendWatch {
public:
    using Clock = std::chrono::steady_clock;

    explicit SendWatch(std::shared_ptr<const proto::SendProgress> transport);

    void write_started(Clock::time_point now);
    void write_done(Clock::time_point now);

    // Whether the host has taken nothing for longer than `limit` while
    // something waited for it. Progress counts from the calls that saw it.
    bool stalled(Clock::time_point now, Clock::duration limit);

private:
    std::mutex mutex_;
    std::optional<ReadStall> transport_;  // guarded by mutex_
    int writing_ = 0;                     // guarded by mutex_
    Clock::time_point quiet_since_;  // guarded by mutex_; since when a write has run, without a transport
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
    asio::awaitable<void> until_little_waits(std::chrono::steady_clock::duration longest) override {
        return stream_->until_little_waits(longest);
    }
    asio::awaitable<void> until_little_unacked() override { return stream_->until_little_unacked(); }

private:
    std::unique_ptr<proto::SendStream> stream_;
    std::shared_ptr<SendWatch> watch_;
};

}  // namespace ov::client::viewer
