/*
 * Settles each datagram's fate in a fixed order: competing flows catch up first, then loss is
 * drawn, then the datagram queues for the link, and what gets through is given delay, jitter,
 * reordering and duplication. All draws come from one generator, so a run repeats only with the
 * same seed, settings, sizes and times. There is no lock here: calls on one object must be kept
 * apart by the caller.
 */
#include "testing/impairment/link_direction.hpp"

#include <algorithm>
#include <cstddef>

namespace ov::testing {

using std::chrono::duration_cast;
using std::chrono::nanoseconds;

LinkDirection::LinkDirection(Impairment impairment, std::uint64_t seed)
    : impairment_(impairment), random_(seed) {}

// Only removes surplus flows; missing ones are started by the next `offer`.
void LinkDirection::set(const Impairment& impairment) {
    impairment_ = impairment;
    const std::size_t flows = impairment_.rate_bps == 0 ? 0 : impairment_.competing_flows;
    if (competing_.size() > flows)
        competing_.erase(competing_.begin() + static_cast<std::ptrdiff_t>(flows), competing_.end());
}

// Certain outcomes use up no random number, so an aspect left at 0 does not shift the draws of the
// others.
bool LinkDirection::chance(double probability) {
    if (probability <= 0) return false;
    if (probability >= 1) return true;
    return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < probability;
}

bool LinkDirection::lost() {
    if (in_burst_) {
        // The datagram that ends a burst is itself lost: with `burst_end` at 1, a burst takes the
        // one that started it and the next, two in all.
        if (chance(impairment_.burst_end)) in_burst_ = false;
        return true;
    }
    if (chance(impairment_.burst_start)) {
        in_burst_ = true;
        return true;
    }
    return chance(impairment_.loss);
}

std::optional<LinkDirection::Clock::time_point> LinkDirection::serialise(std::size_t size,
                                                                         Clock::time_point now) {
    if (impairment_.rate_bps == 0) return now;
    const auto start = std::max(now, link_free_);
    // Dividing by 8e9 turns bits per second into bytes per nanosecond. At 12 Mbit/s that is
    // 0.0015, so 1500 bytes take 1 ms and a link busy for 10 ms more holds a backlog of 15,000
    // bytes.
    const double bytes_per_ns = static_cast<double>(impairment_.rate_bps) / 8e9;
    const auto backlog = static_cast<double>(duration_cast<nanoseconds>(start - now).count()) * bytes_per_ns;
    if (backlog + static_cast<double>(size) > static_cast<double>(impairment_.queue_bytes))
        return std::nullopt;
    link_free_ = start + nanoseconds(static_cast<std::int64_t>(static_cast<double>(size) / bytes_per_ns));
    return link_free_;
}

void LinkDirection::run_competing_flows(Clock::time_point now) {
    if (impairment_.rate_bps == 0) return;
    const auto queue = [this](Clock::time_point at) {
        const auto sent = serialise(CompetingFlow::packet_bytes, at);
        ++counts_.competing_sent;
        if (!sent) ++counts_.competing_overflowed;
        return CompetingFlow::Queued{sent.has_value(), sent.value_or(std::max(at, link_free_))};
    };
    const Clock::duration path_delay = impairment_.delay + return_delay_;
    for (CompetingFlow& flow : competing_) flow.run_until(now, path_delay, queue);
    while (competing_.size() < impairment_.competing_flows) competing_.emplace_back(now, path_delay, queue);
}

std::vector<LinkDirection::Clock::time_point> LinkDirection::offer(std::size_t size, Clock::time_point now) {
    run_competing_flows(now);
    ++counts_.offered;
    if (lost()) {
        ++counts_.lost;
        return {};
    }
    const auto sent = serialise(size, now);
    if (!sent) {
        ++counts_.overflowed;
        return {};
    }
    auto arrival = *sent + impairment_.delay;
    if (impairment_.jitter.count() > 0) {
        arrival += std::chrono::microseconds(
            std::uniform_int_distribution<std::int64_t>(0, impairment_.jitter.count())(random_));
    }
    if (chance(impairment_.reorder)) {
        ++counts_.reordered;
        // `last_in_order_` stays as it was, so later datagrams may overtake: with it at 10 ms and
        // a 5 ms gap, this one comes at 15 ms and the next can still come at 11 ms.
        arrival = std::max(arrival, last_in_order_) + impairment_.reorder_gap;
    } else {
        arrival = std::max(arrival, last_in_order_);
        last_in_order_ = arrival;
    }
    if (chance(impairment_.duplicate)) {
        ++counts_.duplicated;
        return {arrival, arrival};
    }
    return {arrival};
}

}  // namespace ov::testing
