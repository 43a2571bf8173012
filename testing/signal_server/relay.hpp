#pragma once

#include <cstdint>

#include "client/net/quic_connection.hpp"

// The relay of the local signalling server: two streams, one from each side
// of a session, spliced so that what one side writes the other reads.
namespace ov::testing {

// Stream reset codes of the relay.
inline constexpr std::uint64_t relay_refused = 1;  // unknown session or wrong secret
inline constexpr std::uint64_t relay_broken = 2;   // the other side's stream broke

// Copies both ways between `a` and `b`, frame by frame and byte for byte,
// starting with whatever each side wrote while it waited for the other. A
// side that finishes its stream has the other side's copy finished after the
// last frame; a side whose stream breaks has the other's reset, even while
// the other reads nothing; a side that asks for no more (or is gone) has the
// other asked to stop sending. Each direction is copied on its own, so a
// side that stops reading holds up nothing but what is sent to it.
void splice(client::QuicStream a, client::QuicStream b);

// Turns a relay stream away: reset, and its sender asked to stop.
void refuse(client::QuicStream stream);

}  // namespace ov::testing
