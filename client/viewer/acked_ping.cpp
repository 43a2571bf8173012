/*
 * Remembers when the oldest unanswered ping was first seen acknowledged, so later looks at the
 * same ping return the same time.
 */
#include "client/viewer/acked_ping.hpp"

namespace ov::client::viewer {

std::optional<AckedPing::Clock::time_point> AckedPing::unanswered_since(Clock::time_point now) {
    const std::optional<PingLog::Ping> oldest = pings_->oldest_unanswered();
    if (!transport_ || !oldest || transport_->acked.load() < oldest->end_offset) {
        seen_.reset();
        return std::nullopt;
    }
    // A different oldest ping starts a new wait.
    if (!seen_ || seen_->time_us != oldest->time_us) seen_ = Seen{oldest->time_us, now};
    return seen_->acked_at;
}

}  // namespace ov::client::viewer
