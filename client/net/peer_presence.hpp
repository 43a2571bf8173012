#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "proto/framing/stream.hpp"

namespace ov::client {

// When a peer last showed itself on the streams of a session, as far as its
// transport tells: a byte of the peer's stream arriving (a message still
// arriving included), and the peer's transport acknowledging bytes this
// side sent. Each counter that moved between two looks counts as moved at
// the later look, so the caller looks often (every fraction of the limit it
// judges by). Either stream may have no transport progress (an in-memory
// pipe): its counter then never moves, and whole messages read are all the
// caller can go by. For one watcher: not safe to use from two threads at once.
class PeerPresence {
public:
    using Clock = std::chrono::steady_clock;

    // `incoming`: the progress of the peer's stream; `outgoing`: of ours to
    // it. Both count as moved at `now`.
    PeerPresence(std::shared_ptr<const proto::RecvProgress> incoming,
                 std::shared_ptr<const proto::SendProgress> outgoing, Clock::time_point now)
        : incoming_(std::move(incoming)), outgoing_(std::move(outgoing)), arrived_at_(now), acked_at_(now) {}

    struct Signs {
        Clock::time_point arrived;  // when a byte of the peer's stream last arrived
        Clock::time_point acked;    // when the peer's transport last acknowledged ours
    };

    // Looks at both counters at `now` and gives when each last moved.
    Signs look(Clock::time_point now);

private:
    const std::shared_ptr<const proto::RecvProgress> incoming_;
    const std::shared_ptr<const proto::SendProgress> outgoing_;
    std::uint64_t arrived_ = 0;  // as of the last look
    std::uint64_t acked_ = 0;    // as of the last look
    Clock::time_point arrived_at_;
    Clock::time_point acked_at_;
};

}  // namespace ov::client
