#include "client/net/round_trip_bytes.hpp"

#include <algorithm>

namespace ov::client {

std::uint64_t round_trip_bytes(const ngtcp2_conn_stat& stat) {
    if (stat.first_rtt_sample_ts == UINT64_MAX || stat.delivery_rate_sec == 0) return round_trip_bytes_floor;
    // Held where their product cannot overflow: 4 GB/s and a minute.
    const std::uint64_t rate = std::min<std::uint64_t>(stat.delivery_rate_sec, UINT32_MAX);
    const std::uint64_t round_trip_us = std::min<std::uint64_t>(stat.min_rtt, 60 * NGTCP2_SECONDS) / 1000;
    return std::max(round_trip_bytes_floor, rate * round_trip_us / 1'000'000 / rate_overestimate);
}

}  // namespace ov::client
