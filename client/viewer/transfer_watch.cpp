#include "client/viewer/transfer_watch.hpp"

#include <algorithm>
#include <utility>

namespace ov::client::viewer::transfer_watch {

Clock::duration look_period(Clock::duration limit) {
    return std::min<Clock::duration>(limit / 4, std::chrono::seconds(1));
}

bool answer_overdue(const PingLog& pings, Clock::time_point last_step, Clock::duration limit,
                    Clock::time_point now) {
    const std::optional<Clock::time_point> owed = pings.answered_after(last_step);
    return owed && now - *owed >= limit;
}

UploadWatch::UploadWatch(std::shared_ptr<const PingLog> pings, std::shared_ptr<const LaneWrites> lane,
                         Clock::duration limit, Clock::time_point now)
    : pings_(std::move(pings)),
      lane_(std::move(lane)),
      limit_(limit),
      answered_at_(now),
      delivered_(delivered(lane_->state())),
      moved_at_(now) {}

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
    if (writing || in_transport) return now - std::max(moved_at_, answered_at_) >= limit_;
    if (state.finished < state.queued) return false;
    const Clock::time_point last_step = std::max(answered_at_, state.last_finished_at.value_or(answered_at_));
    return answer_overdue(*pings_, last_step, limit_, now);
}

}  // namespace ov::client::viewer::transfer_watch
