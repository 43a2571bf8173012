/*
 * Times two counters, restarting a clock whenever its counter moves or its condition lapses.
 */
#include "client/net/read_stall.hpp"

namespace ov::client {

void ReadStall::Standstill::look(bool holds, std::uint64_t counter, Clock::time_point now) {
    if (!holds) {
        since.reset();
    } else if (!since || counter != value) {
        since = now;
    }
    value = counter;
}

bool ReadStall::stalled(Clock::time_point now, Clock::duration limit) {
    // `acked` is read before `written`, which bounds it from above.
    const std::uint64_t acked = transport_->acked.load();
    const std::uint64_t written = transport_->written.load();
    credit_.look(transport_->held_at_credit(), transport_->credit.load(), now);
    acked_.look(written > acked, acked, now);
    // Strictly longer: with a limit of 10 s, a counter seen still since second 0 is not stalled at
    // second 10.
    return credit_.longer_than(now, limit) || acked_.longer_than(now, limit);
}

}  // namespace ov::client
