#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "client/viewer/ping_log.hpp"
#include "proto/framing/stream.hpp"

namespace ov::client::viewer {

// Since when a ping the host's transport has acknowledged has waited for
// its echo. The host's session echoes every ping it reads, in order, so a
// ping its transport holds and its session does not answer tells a session
// that no longer answers while its transport lives; a host that still
// answers, however slowly, answers each ping in its turn. The
// acknowledgement counts as come at the look that saw it, so the caller
// looks often. For one watcher: not safe to use from two threads at once.
class AckedPing {
public:
    using Clock = std::chrono::steady_clock;

    // `pings`: the pings written on the stream whose progress is `transport`.
    AckedPing(std::shared_ptr<const PingLog> pings, std::shared_ptr<const proto::SendProgress> transport)
        : pings_(std::move(pings)), transport_(std::move(transport)) {}

    // Since when, at `now`, the oldest ping without an echo has been seen
    // acknowledged; none while it is not acknowledged yet, while every ping
    // has its echo, or for a stream without a transport.
    std::optional<Clock::time_point> unanswered_since(Clock::time_point now);

private:
    struct Seen {
        std::uint64_t time_us;  // the ping's
        Clock::time_point acked_at;
    };

    const std::shared_ptr<const PingLog> pings_;
    const std::shared_ptr<const proto::SendProgress> transport_;
    std::optional<Seen> seen_;  // the oldest unanswered ping, once seen acknowledged
};

}  // namespace ov::client::viewer
