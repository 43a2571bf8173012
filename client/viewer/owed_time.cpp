/*
 * Measures owed time by comparing successive snapshots of the reader, and applies that to a single
 * ping at a time.
 */
#include "client/viewer/owed_time.hpp"

namespace ov::client::viewer {

void OwedClock::restart(Clock::time_point now) {
    if (reads_) seen_ = reads_->seen();
    looked_at_ = now;
    counted_ = Clock::duration::zero();
}

OwedClock::Clock::duration OwedClock::look(Clock::time_point now) {
    bool counts = true;
    if (reads_) {
        const HostReads::Seen seen = reads_->seen();
        const bool whole_messages = seen.taken != seen_.taken;
        const bool nothing_arrived = seen.reading && seen.arrived == seen_.arrived;
        // If 500 bytes arrived since the last look but no message was completed, the interval is
        // left out; if one was completed, it counts in full.
        counts = whole_messages || nothing_arrived;
        seen_ = seen;
    }
    if (counts && now > looked_at_) counted_ += now - looked_at_;
    // Moves on even when the interval was left out, so that time is not added later.
    looked_at_ = now;
    return counted_;
}

UnechoedPing::Clock::duration UnechoedPing::waited(const std::optional<PingLog::Ping>& ping,
                                                   Clock::time_point now) {
    if (!transport_ || !ping || ping->echoed_at || transport_->acked.load() < ping->end_offset) {
        watched_.reset();
        return Clock::duration::zero();
    }
    // A different ping starts again from zero.
    if (watched_ != ping->time_us) {
        watched_ = ping->time_us;
        clock_.restart(now);
    }
    return clock_.look(now);
}

}  // namespace ov::client::viewer
