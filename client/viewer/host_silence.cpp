/*
 * Dates the host's silence from the latest sign of it: a whole message read, bytes arrived or,
 * unless a ping has waited too long for its echo, bytes acknowledged.
 */
#include "client/viewer/host_silence.hpp"

#include <algorithm>
#include <optional>
#include <utility>

namespace ov::client::viewer {

// The members are initialized in declaration order, so presence_ copies outgoing before
// acked_ping_ moves it away.
HostSilence::HostSilence(std::shared_ptr<const proto::RecvProgress> incoming,
                         std::shared_ptr<const proto::SendProgress> outgoing,
                         std::shared_ptr<const PingLog> pings, Clock::duration limit, Clock::time_point now)
    : presence_(std::move(incoming), outgoing, now),
      acked_ping_(std::move(pings), std::move(outgoing)),
      limit_(limit) {}

HostSilence::Clock::time_point HostSilence::since(Clock::time_point last_read, Clock::time_point now) {
    const PeerPresence::Signs signs = presence_.look(now);
    const Clock::time_point heard = std::max(last_read, signs.arrived);
    const std::optional<Clock::time_point> unanswered = acked_ping_.unanswered_since(now);
    // With a limit of 10 s, acknowledgements still count when a ping has waited 9 s, but not at 10
    // s.
    const bool acks_count = !unanswered || now - *unanswered < limit_;
    return acks_count ? std::max(heard, signs.acked) : heard;
}

}  // namespace ov::client::viewer
