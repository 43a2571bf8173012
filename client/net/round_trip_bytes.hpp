#pragma once

#include <ngtcp2/ngtcp2.h>

#include <cstdint>
#include <optional>

namespace ov::client {

// Never less: a few packets, so that a path whose rate is not known yet, or
// was measured while little was sent, still carries something at once.
inline constexpr std::uint64_t round_trip_bytes_floor = 16 * 1024;

// What the connection's path carries in a fraction of a round trip, at
// least the floor: an eighth of the most it lets be in flight, its
// congestion window or, where that binds first, `in_flight_limit` (which
// covers two round trips and a little headroom). Less than this waiting
// unsent, the transport may run dry before the writer hands it more, and a
// connection that runs dry takes less than its share of a link it shares;
// more, and what is written next (the picture, the person's input) waits
// behind it for nothing.
std::uint64_t round_trip_bytes(const ngtcp2_conn_stat& stat, std::optional<std::uint64_t> in_flight_limit);

}  // namespace ov::client
