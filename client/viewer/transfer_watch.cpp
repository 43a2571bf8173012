/*
 * Judges whether a transfer waiting on the host has stalled, from what the transport delivered and
 * which pings were answered. Delivery is compared with the previous look, so progress is dated
 * when it is seen. The upload's checks run in order: bytes under way, messages still queued, the
 * save, then the answer owed.
 */
#include "client/viewer/transfer_watch.hpp"

#include <algorithm>
#include <utility>

namespace ov::client::viewer::transfer_watch {

Clock::duration look_period(Clock::duration limit) {
    // A 2 s limit is looked at every 500 ms; from 4 s up the period stays at 1 s.
    return std::min<Clock::duration>(limit / 4, std::chrono::seconds(1));
}

bool AnswerWatch::overdue(Clock::time_point now) {
    if (const std::optional<Clock::time_point> echoed = pings_->answered_after(last_step_))
        return now - *echoed >= limit_;
    return unechoed_.waited(pings_->first_written_since(last_step_), now) >= limit_;
}

UploadWatch::UploadWatch(std::shared_ptr<const PingLog> pings, std::shared_ptr<const LaneWrites> lane,
                         std::shared_ptr<const HostReads> reads, Clock::duration limit, Clock::time_point now)
    : pings_(std::move(pings)),
      lane_(std::move(lane)),
      limit_(limit),
      answered_at_(now),
      delivered_(delivered(lane_->state())),
      moved_at_(now),
      answer_(pings_, lane_->transport(), reads, limit, now),
      session_(lane_->transport(), std::move(reads)) {}

std::uint64_t UploadWatch::delivered(const LaneWrites::State& state) const {
    const auto& transport = lane_->transport();
    return transport ? transport->acked.load() : state.finished;
}

bool UploadWatch::stalled(Clock::time_point now) {
    const LaneWrites::State state = lane_->state();
    const std::uint64_t delivered_now = delivered(state);
    if (delivered_now != delivered_) {
        delivered_ = delivered_now;
        moved_at_ = now;
    }
    const auto& transport = lane_->transport();
    const bool writing = state.started > state.finished;
    // Read after what was delivered, so never below it.
    const bool in_transport =
        transport && delivered_now < (writing ? transport->written.load() : state.end_offset);
    // An answer from the host restarts the limit just as delivered bytes do.
    if (writing || in_transport) return now - std::max(moved_at_, answered_at_) >= limit_;
    // The next message still waits for the writer on this side, so the host owes nothing yet.
    if (state.finished < state.queued) return false;
    if (saving_since_) return session_.waited(pings_->oldest_unanswered(*saving_since_), now) >= limit_;
    // With no write finished yet, the step is the last answer, or construction if there was none.
    answer_.stepped(std::max(answered_at_, state.last_finished_at.value_or(answered_at_)));
    return answer_.overdue(now);
}

}  // namespace ov::client::viewer::transfer_watch
