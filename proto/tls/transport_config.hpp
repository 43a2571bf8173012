#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace ov::proto {

// The QUIC transport settings of every connection, client and server alike.
// Anything not listed keeps the QUIC library's default.
struct TransportConfig {
    // A keep-alive packet goes out after this long without sending anything.
    std::chrono::nanoseconds keep_alive_interval = std::chrono::seconds(4);
    // The connection ends after this long without any packet from the peer.
    std::chrono::nanoseconds idle_timeout = std::chrono::seconds(20);
    // Receive credit of one stream.
    std::uint64_t stream_receive_window = 8 * 1024 * 1024;
    // Receive credit of the whole connection.
    std::uint64_t receive_window = 16 * 1024 * 1024;
    // Bytes written to streams and not yet acknowledged, whole connection.
    std::uint64_t send_window = 16 * 1024 * 1024;
    // Bytes written to one stream and not yet sent, held back by the peer's
    // credit for the stream or by the congestion window: a write waits while
    // its stream holds this much, so that a stream whose reader stalls leaves
    // the rest of the send window to the connection's other streams.
    std::uint64_t stream_send_backlog = 4 * 1024 * 1024;
    // Streams the peer may have open at a time.
    std::uint64_t max_concurrent_bidi_streams = 16;
    std::uint64_t max_concurrent_uni_streams = 16;
    // When set, a connection a peer opens to a server starts held: one
    // bidirectional stream, no unidirectional one and this much receive
    // credit for the whole connection, enough for its first message. The
    // settings above apply once the application admits the connection.
    std::optional<std::uint64_t> unadmitted_receive_window;
};

// A new set of the settings above.
std::shared_ptr<const TransportConfig> transport_config();

}  // namespace ov::proto
