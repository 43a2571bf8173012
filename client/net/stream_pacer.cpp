/*
 * Keeps a credit in bytes that grows with time at the given rate and shrinks with what is sent.
 * room stores the rate and the time that ready_at later reckons from, so it has to be called
 * first.
 */
#include "client/net/stream_pacer.hpp"

#include <algorithm>
#include <cstdint>

namespace ov::client {

std::uint64_t StreamPacer::room(Duration now, std::optional<std::uint64_t> bytes_per_second) {
    const bool started = rate_.has_value();
    rate_ = bytes_per_second;
    if (!rate_) return UINT64_MAX;
    const double earned = started
                              ? static_cast<double>(*rate_) * static_cast<double>((now - last_).count()) / 1e9
                              : static_cast<double>(burst());
    // The cap keeps an idle spell from saving up more than one burst.
    credit_ = std::min(static_cast<double>(burst()), credit_ + earned);
    last_ = now;
    return credit_ > 0 ? static_cast<std::uint64_t>(credit_) : 0;
}

void StreamPacer::spend(std::uint64_t bytes) {
    credit_ -= static_cast<double>(bytes);
}

StreamPacer::Duration StreamPacer::ready_at(std::uint64_t bytes) const {
    if (!rate_ || *rate_ == 0) return last_;
    const double missing = std::max(0.0, static_cast<double>(bytes) - credit_);
    // At 1,000,000 bytes/s with a credit of -500, 1000 bytes lack 1500 and are ready 1.5 ms after
    // last_.
    return last_ + Duration(static_cast<std::int64_t>(missing * 1e9 / static_cast<double>(*rate_)));
}

std::uint64_t StreamPacer::burst() const {
    const auto in_burst_time = static_cast<std::uint64_t>(static_cast<double>(rate_.value_or(0)) *
                                                          std::chrono::duration<double>(burst_time).count());
    // Below 600,000 bytes/s the fixed minimum is the larger.
    return std::max(min_burst_bytes, in_burst_time);
}

}  // namespace ov::client
