#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "client/host/acked_rate.hpp"
#include "client/net/read_stall.hpp"
#include "proto/framing/stream.hpp"

namespace ov::client {

// Frames that the session writer has handed to the stream and that its
// transport has not yet sent whole. On a link slower than the video they
// pile up there, out of sight of the frame queue's limit, and every later
// frame arrives later still; `stalled` tells the host to drop frames instead,
// as it does while file data written before them would hold them long.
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
    // How long file data written counts as going.
    static constexpr Clock::duration file_data_span = std::chrono::seconds(3);
    // How long frames dropped for a stall count as the picture held back.
    static constexpr Clock::duration held_back_span = std::chrono::seconds(1);
    // Longer than this behind one message of file data, a frame is late.
    static constexpr Clock::duration long_hold = std::chrono::milliseconds(500);

    // Watches `transport`; with none (a stream that sends at once) nothing
    // ever waits.
    explicit FrameBacklog(std::shared_ptr<const proto::SendProgress> transport = nullptr);

    // The writer has just written a frame: it ends at the stream's current
    // offset.
    void frame_written(Clock::time_point now);

    // The writer has just handed file data to the stream.
    void file_data_written(Clock::time_point now);

    // Whether a frame has been waiting in the transport for longer than
    // `max_wait`, or, while file data goes, a frame written now would wait
    // longer behind what the transport holds unsent, at the rate the viewer
    // acknowledges the stream.
    bool stalled(Clock::time_point now);

    // How long file data waits for its turn, once `stalled` has told of a
    // stall within `held_back_span` before `now` on a path where one message
    // of file data (a chunk) takes the viewer longer than `long_hold`, at the
    // rate it acknowledges the stream: two thirds of the time one chunk
    // takes, counted once the last one has gone, so that the picture keeps
    // about two fifths of the link and a transfer beside it the rest.
    // None otherwise.
    std::optional<Clock::duration> file_data_share_wait(Clock::time_point now);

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
    // Whether file data goes and what waits unsent would hold a frame
    // written now for longer than `max_wait`; with mutex_ held.
    bool behind_file_data(Clock::time_point now) const;

    const std::shared_ptr<const proto::SendProgress> transport_;
    std::mutex mutex_;
    std::deque<Written> waiting_;                      // guarded by mutex_; oldest first
    std::optional<ReadStall> read_stall_;              // guarded by mutex_; with a transport
    std::optional<Clock::time_point> last_stall_;      // guarded by mutex_
    std::optional<Clock::time_point> last_file_data_;  // guarded by mutex_
    AckedRate acked_rate_;                             // guarded by mutex_
};

}  // namespace ov::client
