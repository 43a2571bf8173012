#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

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
    // How long the transport may send nothing while bytes wait in it
    // before its viewer counts as gone silent. A viewer that reads lets the
    // transport send more in steps of half its stream's receive window
    // (4 MiB), so a slow reader leaves gaps of several seconds.
    static constexpr Clock::duration max_silence = std::chrono::seconds(15);

    // Watches `transport`; with none (a stream that sends at once) nothing
    // ever waits.
    explicit FrameBacklog(std::shared_ptr<const proto::SendProgress> transport = nullptr)
        : transport_(std::move(transport)) {}

    // The writer has just written a frame: it ends at the stream's current
    // offset.
    void frame_written(Clock::time_point now);

    // Whether a frame has been waiting in the transport for longer than
    // `max_wait`.
    bool stalled(Clock::time_point now);

    // Whether bytes of any message wait in the transport and it has sent
    // nothing for longer than `max_silence`: the viewer has read nothing
    // for that long. The wait counts from the last call (of either kind)
    // that saw the transport move or with nothing to send, so the caller
    // looks often, at least once a second.
    bool silent(Clock::time_point now);

private:
    struct Written {
        std::uint64_t end_offset;
        Clock::time_point at;
    };

    // Forgets the frames sent whole and notes whether the transport sent
    // anything since the last look, or has nothing left to send; with
    // mutex_ held.
    void look(Clock::time_point now);

    const std::shared_ptr<const proto::SendProgress> transport_;
    std::mutex mutex_;
    std::deque<Written> waiting_;  // guarded by mutex_; oldest first
    std::uint64_t sent_ = 0;       // guarded by mutex_; as of the last look
    // Guarded by mutex_: since when bytes have waited with the transport
    // sending nothing, as far as the looks saw; none while nothing waits.
    std::optional<Clock::time_point> unmoved_since_;
};

}  // namespace ov::client
