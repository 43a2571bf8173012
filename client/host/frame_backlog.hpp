#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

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
    // How long the transport may send nothing while a frame waits in it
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

    // Whether a frame waits in the transport and the transport has sent
    // nothing for longer than `max_silence`: the viewer has read nothing
    // for that long. Progress counts from the calls that saw it.
    bool silent(Clock::time_point now);

private:
    struct Written {
        std::uint64_t end_offset;
        Clock::time_point at;
    };

    // Forgets the frames sent whole and notes whether the transport sent
    // anything since the last look; with mutex_ held.
    void look(Clock::time_point now);

    const std::shared_ptr<const proto::SendProgress> transport_;
    std::mutex mutex_;
    std::deque<Written> waiting_;  // guarded by mutex_; oldest first
    std::uint64_t sent_ = 0;       // guarded by mutex_; as of the last look
    Clock::time_point moved_at_;   // guarded by mutex_; when the last look saw sent_ grow
};

}  // namespace ov::client
