/*
 * Keeps recent pings in the order they were written and matches echoes to them. Since an echo also
 * answers the pings before it, the unanswered ones form the tail of the queue, and a search from
 * the front finds the oldest. Queries return copies, which later echoes do not update.
 */
#include "client/viewer/ping_log.hpp"

#include <algorithm>
#include <iterator>

namespace ov::client::viewer {

void PingLog::written(std::uint64_t time_us, std::uint64_t end_offset, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    // At 64 pings the oldest makes way, answered or not.
    if (pings_.size() == capacity) pings_.pop_front();
    pings_.push_back({time_us, end_offset, now, std::nullopt});
}

void PingLog::echoed(std::uint64_t time_us, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    const auto ping = std::ranges::find_if(
        pings_, [time_us](const Ping& p) { return p.time_us == time_us && !p.echoed_at; });
    if (ping == pings_.end()) return;
    // With pings 1, 2 and 3 waiting, an echo of 3 gives all three the same time. Those already
    // answered keep their earlier time.
    for (auto answered = pings_.begin(); answered != std::next(ping); ++answered) {
        if (!answered->echoed_at) answered->echoed_at = now;
    }
}

std::optional<PingLog::Clock::time_point> PingLog::answered_after(Clock::time_point since) const {
    std::lock_guard lock(mutex_);
    // Answers come in order: the first ping written since then that is
    // answered was answered first.
    const auto ping = std::ranges::find_if(
        pings_, [since](const Ping& p) { return p.written_at >= since && p.echoed_at.has_value(); });
    if (ping == pings_.end()) return std::nullopt;
    return ping->echoed_at;
}

std::optional<PingLog::Ping> PingLog::first_written_since(Clock::time_point since) const {
    std::lock_guard lock(mutex_);
    const auto ping = std::ranges::find_if(pings_, [since](const Ping& p) { return p.written_at >= since; });
    if (ping == pings_.end()) return std::nullopt;
    return *ping;
}

// None means that each kept ping written since then has been answered, or that there was no such
// ping.
std::optional<PingLog::Ping> PingLog::oldest_unanswered(Clock::time_point since) const {
    std::lock_guard lock(mutex_);
    const auto ping = std::ranges::find_if(
        pings_, [since](const Ping& p) { return p.written_at >= since && !p.echoed_at; });
    if (ping == pings_.end()) return std::nullopt;
    return *ping;
}

}  // namespace ov::client::viewer
