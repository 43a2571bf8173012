#pragma once

#include <asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <memory>

#include "client/lib/bounded_queue.hpp"
#include "proto/framing/framing.hpp"
#include "proto/framing/stream.hpp"

namespace ov::client {

// One frame from the viewer as read, still sealed.
using ViewerFrame = Result<proto::FrameBody>;

// How long the session's reader has been waiting for the viewer's next
// frame, readable from any thread. Only that wait counts as the viewer's
// silence: while the session loop has not taken the frame before, the
// reader reads nothing and the viewer owes nothing.
class ReaderWait {
public:
    using Clock = std::chrono::steady_clock;

    // The reader waits for the viewer from `now` on.
    void started(Clock::time_point now) { since_.store(now.time_since_epoch().count()); }
    // A frame came (or the read failed): the reader hands it on.
    void ended() { since_.store(not_waiting); }

    // How long the reader has waited at `now`; zero while it does not wait.
    Clock::duration waited(Clock::time_point now) const;

private:
    static constexpr Clock::rep not_waiting = Clock::duration::min().count();
    std::atomic<Clock::rep> since_{not_waiting};
};

// Reads the viewer's frames one after another and hands each, still sealed,
// to the session loop, waiting while the loop has not taken the previous
// one. Ends after handing on the end of the stream or a read failure, or
// when the loop has gone. Reading runs apart from the loop so that the loop
// can wait for a frame and for a request to end at once without abandoning
// a read, and so that the next frame is read while the loop opens one.
// Each wait for the viewer is noted in `wait`.
asio::awaitable<void> read_viewer(std::shared_ptr<proto::RecvStream> recv, QueueSender<ViewerFrame> frames,
                                  std::shared_ptr<ReaderWait> wait);

}  // namespace ov::client
