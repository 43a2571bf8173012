#include "client/net/in_flight_limit.hpp"

#include <algorithm>

namespace ov::client {

void InFlightLimit::note_delivered(Duration now, std::uint64_t delivered, bool data_waiting) {
    if (!span_) {
        span_ = Span{now, delivered, data_waiting};
        return;
    }
    span_->data_waited = span_->data_waited && data_waiting;
    const Duration elapsed = now - span_->from;
    if (elapsed < span) return;
    const auto bytes_per_second = static_cast<std::uint64_t>(
        static_cast<long double>(delivered - span_->delivered) * 1e9L / static_cast<long double>(elapsed.count()));
    const bool path_limited = span_->data_waited;
    span_ = Span{now, delivered, data_waiting};
    if (!path_limited && (rates_.empty() || bytes_per_second <= estimate())) return;
    rates_.push_back({now, bytes_per_second});
    while (now - rates_.front().at > rate_window) rates_.pop_front();
}

std::optional<std::uint64_t> InFlightLimit::bytes(std::optional<Duration> min_rtt) const {
    if (!min_rtt || rates_.empty()) return std::nullopt;
    const Duration covered = 2 * *min_rtt + headroom;
    const long double in_flight = static_cast<long double>(estimate()) * covered.count() / 1e9L;
    return std::max(floor_bytes, static_cast<std::uint64_t>(in_flight));
}

std::uint64_t InFlightLimit::estimate() const {
    std::uint64_t highest = 0;
    for (const Rate& rate : rates_) highest = std::max(highest, rate.bytes_per_second);
    return highest;
}

}  // namespace ov::client
