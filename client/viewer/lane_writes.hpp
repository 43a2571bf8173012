#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "proto/framing/stream.hpp"

namespace ov::client::viewer {

// What became of the upload worker's messages on their way to the session's
// stream: queued in the lane by the worker, then written by the session
// writer one at a time. Safe from any thread.
class LaneWrites {
public:
    using Clock = std::chrono::steady_clock;

    // `transport`: the stream's progress, read for where each write ends;
    // none for a stream that takes bytes straight to the peer.
    explicit LaneWrites(std::shared_ptr<const proto::SendProgress> transport)
        : transport_(std::move(transport)) {}

    struct State {
        std::uint64_t queued = 0;    // messages the worker put in the lane
        std::uint64_t started = 0;   // writes begun
        std::uint64_t finished = 0;  // writes handed whole to the stream
        // Where the last finished write ends on the stream (0 without a transport).
        std::uint64_t end_offset = 0;
        std::optional<Clock::time_point> last_finished_at;
    };

    // The worker put a message in the lane.
    void queued();
    // The writer begins writing one.
    void started();
    // The writer handed it whole to the stream at `now`.
    void finished(Clock::time_point now);

    State state() const;
    const std::shared_ptr<const proto::SendProgress>& transport() const { return transport_; }

private:
    std::shared_ptr<const proto::SendProgress> transport_;
    mutable std::mutex mutex_;
    State state_;  // guarded by mutex_
};

}  // namespace ov::client::viewer
