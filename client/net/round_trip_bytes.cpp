/*
 * Divides the smaller bound by eight: 800,000 and 400,000 give 50,000, while 80,000 alone gives
 * the 16,384 floor.
 */
#include "client/net/round_trip_bytes.hpp"

#include <algorithm>

namespace ov::client {

std::uint64_t round_trip_bytes(const ngtcp2_conn_stat& stat, std::optional<std::uint64_t> in_flight_limit) {
    const std::uint64_t most_in_flight =
        std::min<std::uint64_t>(stat.cwnd, in_flight_limit.value_or(UINT64_MAX));
    return std::max(round_trip_bytes_floor, most_in_flight / 8);
}

}  // namespace ov::client
