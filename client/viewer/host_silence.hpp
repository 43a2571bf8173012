#pragma once

#include <chrono>
#include <memory>

#include "client/net/peer_presence.hpp"
#include "client/viewer/acked_ping.hpp"
#include "client/viewer/ping_log.hpp"
#include "proto/framing/stream.hpp"

namespace ov::client::viewer {

// Since when the host has been silent, for the session's silence rule: only
// time in which nothing of the host comes counts. The host shows itself by
// - each whole message the reader takes from it;
// - each byte of its stream that arrives, a message still arriving included;
// - each acknowledgement by its transport of what the viewer sent, such as
//   a large message of the viewer's crossing a slow link while the host has
//   nothing to say. Once a ping the host's transport has acknowledged has
//   waited for its echo for the limit, acknowledgements no longer count:
//   the host's transport lives but its session no longer answers.
// For one watcher: not safe to use from two threads at once.
class HostSilence {
public:
    using Clock = std::chrono::steady_clock;

    // `incoming`: the progress of the host's stream; `outgoing`: of the
    // viewer's, on which `pings` were written. Either may be none (a stream
    // without a transport). The host counts as heard at `now`.
    HostSilence(std::shared_ptr<const proto::RecvProgress> incoming,
                std::shared_ptr<const proto::SendProgress> outgoing, std::shared_ptr<const PingLog> pings,
                Clock::duration limit, Clock::time_point now);

    // How long the host may stay silent.
    Clock::duration limit() const { return limit_; }

    // Since when the host has been silent at `now`, for a reader that last
    // took a whole message from it (or started listening) at `last_read`.
    // Each sign of the host counts as come at the call that saw it, so the
    // caller looks often (every fraction of the limit).
    Clock::time_point since(Clock::time_point last_read, Clock::time_point now);

private:
    PeerPresence presence_;
    AckedPing acked_ping_;
    const Clock::duration limit_;
};

}  // namespace ov::client::viewer
