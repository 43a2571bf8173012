#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "client/net/read_stall.hpp"
#include "proto/framing/stream.hpp"

namespace ov::client {

// Frames that the session writer has handed to the stream and that its
// transport has not yet sent whole. On a link slower than the video they
// pile up there, out of sight of the frame queue's limit, and every later
// frame arrives later still; `stalled` tells the host to drop frames instead.
// Safe to use from any thread.
class FrameBacklog {
public:
    using Clock = std::chrono::steady_clock;

    // How long a frame may wait in the transport before new frames give way.
    static constexpr Clock::duration max_wait = std::chrono::milliseconds(100);
    // How long the viewer may take nothing of what waits in the transport
    // (`ReadStall`) before it counts as having stopped reading. A viewer
    // that reads credits the stream more in steps of half its receive
    // window (4 MiB), so a slow reader leaves gaps of several seconds.
    static constexpr Clock::duration max_silence = std::chrono::seconds(15);

    // Watches `transport`; with none (a stream that sends at once) nothing
    // ever waits.
    explicit FrameBacklog(std::shared_ptr<const proto::SendProgress> transport = nullptr);

    // The writer has just written a frame: it ends at the stream's current
    // offset.
    void frame_written(Clock::time_point now);

    // Whether a frame has been waiting in the transport for longer than
    // `max_wait`.
    bool stalled(Clock::time_point now);

    // Whether the viewer has taken nothing of what waits in the transport,
    // for any message, for longer than `max_silence`: it holds the stream at
    // its credit, or acknowledges nothing. The caller looks often, at least
    // once a second.
    bool silent(Clock::time_point now);

    // Whether bytes wait that only the viewer's flow-control credit holds
    // back: its transport lives and has not read what it was sent.
    bool held_at_credit() const { return transport_ && transport_->held_at_credit(); }

private:
    struct Written {
        std::uint64_t end_offset;
        Clock::time_point at;
    };

    // Forgets the frames sent whole; with mutex_ held.
    void forget_sent();

    const std::shared_ptr<const proto::SendProgress> transport_;
    std::mutex mutex_;
    std::deque<Written> waiting_;          // guarded by mutex_; oldest first
    std::optional<ReadStall> read_stall_;  // guarded by mutex_; with a transport
};

}  // namespace ov::client
