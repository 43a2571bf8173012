#pragma once

#include <ngtcp2/ngtcp2.h>

#include <cstdint>

namespace ov::client {

// Never less: a few packets, so that a path whose rate is not known yet, or
// was measured while little was sent, still carries something at once.
inline constexpr std::uint64_t round_trip_bytes_floor = 16 * 1024;

// The QUIC library samples the delivery rate from acknowledgements, which a
// slow link's queue bunches: it reads up to several times the link's rate.
inline constexpr std::uint64_t rate_overestimate = 4;

// What the connection's path carries in about one round trip, at least the
// floor: its delivery rate, as sampled, over `rate_overestimate`, times its
// shortest round trip.
std::uint64_t round_trip_bytes(const ngtcp2_conn_stat& stat);

}  // namespace ov::client
