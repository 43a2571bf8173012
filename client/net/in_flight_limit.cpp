/*
 * Turns running byte totals and round-trip samples into a cap on bytes in flight and a sending
 * pace. Delivery notes close a span once it has lasted long enough and may store its rate, while
 * round-trip notes keep the shortest sample per span. The two getters only read what is stored.
 * Both inputs share `peer_quiet_`, which sets how long the running span must last and which round
 * trips count.
 */
#include "client/net/in_flight_limit.hpp"

#include <algorithm>

namespace ov::client {

void InFlightLimit::note_delivered(Duration now, std::uint64_t delivered, std::uint64_t received,
                                   bool data_waiting) {
    if (!span_) {
        span_ = Span{now, delivered, received, data_waiting};
        return;
    }
    span_->data_waited = span_->data_waited && data_waiting;
    const Duration elapsed = now - span_->from;
    if (elapsed < (peer_quiet_ ? span : busy_peer_span)) return;
    const std::uint64_t bytes = delivered - span_->delivered;
    // With 100,000 bytes delivered the peer is quiet up to 25,000 received; with 10,000 the 4096
    // floor applies.
    peer_quiet_ = received - span_->received <= std::max(bytes / quiet_share, quiet_bytes);
    const auto bytes_per_second = static_cast<std::uint64_t>(static_cast<long double>(bytes) * 1e9L /
                                                             static_cast<long double>(elapsed.count()));
    // Uses `peer_quiet_` as just updated, so the verdict is about the span being closed.
    const bool path_limited = span_->data_waited && (!span_->held || peer_quiet_);
    span_ = Span{now, delivered, received, data_waiting};
    if (!path_limited && (rates_.empty() || bytes_per_second <= estimate())) return;
    // The new entry has age zero, so the trimming below stops before the deque is empty.
    rates_.push_back({now, bytes_per_second});
    while (now - rates_.front().at > rate_window) rates_.pop_front();
}

void InFlightLimit::note_held() {
    if (span_) span_->held = true;
}

void InFlightLimit::note_round_trip(Duration now, Duration sample) {
    if (!round_trips_.empty() && !peer_quiet_ && sample >= shortest_round_trip()) return;
    if (!round_trips_.empty() && now - round_trips_.back().span_start < span) {
        round_trips_.back().shortest = std::min(round_trips_.back().shortest, sample);
    } else {
        round_trips_.push_back({now, sample});
    }
    while (now - round_trips_.front().span_start > round_trip_window) round_trips_.pop_front();
}

std::optional<std::uint64_t> InFlightLimit::bytes() const {
    if (rates_.empty() || round_trips_.empty()) return std::nullopt;
    // A 40 ms round trip covers 180 ms: at 1,000,000 bytes a second, 180,000 bytes.
    const Duration covered = 2 * shortest_round_trip() + headroom;
    const long double in_flight = static_cast<long double>(estimate()) * covered.count() / 1e9L;
    return std::max(floor_bytes, static_cast<std::uint64_t>(in_flight));
}

std::optional<std::uint64_t> InFlightLimit::bytes_per_second() const {
    if (rates_.empty()) return std::nullopt;
    return static_cast<std::uint64_t>(static_cast<double>(estimate()) * pacing_gain);
}

std::uint64_t InFlightLimit::estimate() const {
    std::uint64_t highest = 0;
    for (const Rate& rate : rates_) highest = std::max(highest, rate.bytes_per_second);
    return highest;
}

InFlightLimit::Duration InFlightLimit::shortest_round_trip() const {
    // Stays at the maximum without samples, so callers check for an empty deque first.
    Duration shortest = Duration::max();
    for (const RoundTrip& round_trip : round_trips_) shortest = std::min(shortest, round_trip.shortest);
    return shortest;
}

}  // namespace ov::client
