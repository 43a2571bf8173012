#include "client/net/in_flight_limit.hpp"

#include <algorithm>
#include <cstddef>

namespace ov::client {

void InFlightLimit::note_delivered(Duration now, std::uint64_t delivered, std::uint64_t received,
                                   bool data_waiting) {
    if (!span_) {
        span_ = Span{.from = now, .delivered = delivered, .received = received, .data_waited = data_waiting};
        return;
    }
    span_->data_waited = span_->data_waited && data_waiting;
    const Duration elapsed = now - span_->from;
    if (elapsed < span) return;
    const std::uint64_t bytes = delivered - span_->delivered;
    peer_quiet_ = received - span_->received <= std::max(bytes / quiet_share, quiet_bytes);
    const auto bytes_per_second = static_cast<std::uint64_t>(static_cast<long double>(bytes) * 1e9L /
                                                             static_cast<long double>(elapsed.count()));
    const bool path_limited = span_->data_waited && !span_->limit_held;
    span_ = Span{.from = now, .delivered = delivered, .received = received, .data_waited = data_waiting};
    const std::optional<std::uint64_t> known = estimate();
    if (!path_limited && known && bytes_per_second <= *known) return;
    rates_.push_back({now, bytes_per_second, path_limited});
    while (now - rates_.front().at > rate_window) rates_.pop_front();
}

void InFlightLimit::note_held() {
    if (span_) span_->limit_held = true;
}

void InFlightLimit::note_round_trip(Duration now, Duration sample) {
    const std::optional<Duration> shortest = shortest_round_trip();
    if (shortest && sample >= *shortest && !peer_quiet_) return;
    if (!round_trips_.empty() && now - round_trips_.back().span_start < span) {
        round_trips_.back().shortest = std::min(round_trips_.back().shortest, sample);
    } else {
        round_trips_.push_back({now, sample});
    }
    while (now - round_trips_.front().span_start > round_trip_window) round_trips_.pop_front();
}

std::optional<std::uint64_t> InFlightLimit::bytes() const {
    const std::optional<std::uint64_t> rate = estimate();
    const std::optional<Duration> round_trip = shortest_round_trip();
    if (!rate || !round_trip) return std::nullopt;
    const Duration covered = 2 * *round_trip + headroom;
    const long double in_flight = static_cast<long double>(*rate) * covered.count() / 1e9L;
    return std::max(floor_bytes, static_cast<std::uint64_t>(in_flight));
}

std::optional<std::uint64_t> InFlightLimit::bytes_per_second() const {
    const std::optional<std::uint64_t> rate = estimate();
    if (!rate || !path_measured()) return std::nullopt;
    return static_cast<std::uint64_t>(static_cast<double>(*rate) * pacing_gain);
}

std::optional<std::uint64_t> InFlightLimit::estimate() const {
    if (rates_.empty()) return std::nullopt;
    std::uint64_t carried = 0;  // the highest measured while nothing waited
    std::uint64_t highest = 0;
    std::uint64_t second = 0;
    std::size_t measured = 0;
    for (const Rate& rate : rates_) {
        if (!rate.path_limited) {
            carried = std::max(carried, rate.bytes_per_second);
            continue;
        }
        ++measured;
        if (rate.bytes_per_second > highest) {
            second = highest;
            highest = rate.bytes_per_second;
        } else {
            second = std::max(second, rate.bytes_per_second);
        }
    }
    return std::max(carried, measured == 1 ? highest : second);
}

bool InFlightLimit::path_measured() const {
    return std::ranges::any_of(rates_, [](const Rate& rate) { return rate.path_limited; });
}

std::optional<InFlightLimit::Duration> InFlightLimit::shortest_round_trip() const {
    if (round_trips_.empty()) return std::nullopt;
    Duration shortest = Duration::max();
    for (const RoundTrip& round_trip : round_trips_) shortest = std::min(shortest, round_trip.shortest);
    return shortest;
}

}  // namespace ov::client
