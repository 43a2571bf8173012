#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "proto/framing/stream.hpp"

namespace ov::client {

// Whether the peer has stopped taking what is sent to it on a stream, judged
// from the stream's transport progress. The peer has stopped reading when
// - the stream is held at the peer's flow-control credit (bytes wait, and
//   all the credit allows has been sent) and the credit has not moved, or
// - bytes wait unacknowledged and the peer's transport has acknowledged
//   nothing more,
// for longer than the limit. A slow link that delivers is never stalled:
// the transport may send nothing new for a long while (resending what was
// lost, or with its window deep in a queue), but what arrives is
// acknowledged and what is read is credited again. Each change counts as
// made at the look that saw it, so the caller looks often (every fraction
// of the limit). For one watcher: not safe to use from two threads at once.
class ReadStall {
public:
    using Clock = std::chrono::steady_clock;

    // Watches `transport`, which must be given.
    explicit ReadStall(std::shared_ptr<const proto::SendProgress> transport)
        : transport_(std::move(transport)) {}

    // Whether, at `now`, the peer has taken nothing for longer than `limit`.
    bool stalled(Clock::time_point now, Clock::duration limit);

private:
    // Since when a counter has stood still while its condition held.
    struct Standstill {
        std::uint64_t value = 0;
        std::optional<Clock::time_point> since;

        // Notes whether the condition holds at `now` with the counter at `counter`.
        void look(bool holds, std::uint64_t counter, Clock::time_point now);
        bool longer_than(Clock::time_point now, Clock::duration limit) const {
            return since && now - *since > limit;
        }
    };

    const std::shared_ptr<const proto::SendProgress> transport_;
    Standstill credit_;  // while the stream is held at its credit
    Standstill acked_;   // while bytes wait unacknowledged
};

}  // namespace ov::client
