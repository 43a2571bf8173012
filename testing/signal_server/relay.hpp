#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "client/net/quic_connection.hpp"
#include "proto/tls/transport_config.hpp"

// The relay of the local signalling server: two streams, one from each side
// of a session, spliced so that what one side writes the other reads.
namespace ov::testing {

// Stream reset codes of the relay.
inline constexpr std::uint64_t relay_refused = 1;  // unknown session or wrong secret
inline constexpr std::uint64_t relay_broken = 2;   // the other side's stream broke

// The most the relay reads of a stream at a time.
inline constexpr std::size_t relay_piece_bytes = 8 * 1024;
// The most the relay passes on of a stream beyond what its reader has
// acknowledged: a little more than a round trip of a slow link (64 KB/s,
// 200 ms).
inline constexpr std::size_t relay_ahead_bytes = 16 * 1024;
// A stream's receive window at the relay.
inline constexpr std::size_t relay_window_bytes = 32 * 1024;

// The transport the relay's server grants its clients: a stream's receive
// window of half a second of a slow link (64 KB/s), so that
// - the relay holds no more of a stream than a relay of bytes would: its
//   window, a piece and `relay_ahead_bytes` beyond what the reader has, so
//   a sender's own rules see the reader's link, not its own to the relay;
// - once a sender falls silent, what its reader still gets from the relay
//   ends within seconds, and the reader hears the silence as it would on a
//   direct path;
// - a sender held by the relay's credit while the relay passes its bytes on
//   sees the credit move every quarter second or so (the transport announces
//   credit given back once half a window is read), not as a reader that
//   stopped.
std::shared_ptr<const proto::TransportConfig> relay_transport();

// Copies both ways between `a` and `b` byte for byte, passing bytes on as
// they arrive (never waiting for the rest of a frame), starting with
// whatever each side wrote while it waited for the other. Each direction
// reads only as fast as its reader acknowledges what it passes on. A side
// that finishes its stream has the other side's copy finished after its
// last byte, whatever becomes of the side's connection once its stream's
// end has arrived; a side whose stream breaks before its end has the
// other's reset, even while the other reads nothing; a side that asks for
// no more (or is gone) has the other asked to stop sending. Each direction
// is copied on its own, so a side that stops reading holds up nothing but
// what is sent to it.
void splice(client::QuicStream a, client::QuicStream b);

// Turns a relay stream away: reset, and its sender asked to stop.
void refuse(client::QuicStream stream);

}  // namespace ov::testing
