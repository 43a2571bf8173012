#pragma once

#include <asio/awaitable.hpp>
#include <asio/ip/udp.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "client/lib/bounded_queue.hpp"
#include "client/lib/records.hpp"
#include "client/net/quic_connection.hpp"
#include "client/net/quic_endpoint.hpp"
#include "client/wake/interfaces.hpp"
#include "proto/base/result.hpp"
#include "proto/framing/stream.hpp"
#include "proto/messages/signalling.hpp"

namespace ov::client {

// Messages the caller may queue for the server before the first waits for room.
inline constexpr std::size_t server_queue_capacity = 64;
// What a client reports when the server finishes the link's stream.
inline constexpr std::string_view server_closed_text = "el servidor cerró la conexión";
// What a client reports when the server grants a stream of the link (its own,
// a relayed session's) not in time.
inline constexpr std::string_view server_silent_text = "el servidor no respondió";

// The one connection a host, viewer or waking device keeps with the
// signalling server. Every message to the server goes through `sender`; a
// writer task turns them into frames on the link stream and finishes that
// stream once every sender is gone. The caller reads the server's frames
// from `recv`, and may open further streams (relayed sessions) on
// `connection`, which it closes when it is done.
struct ServerLink {
    QueueSender<proto::ClientToServer> sender;
    std::unique_ptr<proto::RecvStream> recv;
    std::shared_ptr<QuicConnection> connection;
};

// How long the server has to grant the link's stream, unless the caller says
// otherwise: as long as a silent server has before its connection times out.
inline constexpr std::chrono::seconds server_stream_limit{20};

// Dials the signalling server from `endpoint`: the certificate must hash to
// the server's fingerprint, the application protocol is "ov-signal/1". A
// fingerprint that does not parse fails before any name lookup or packet.
// The dial has the QUIC transport's limits (the idle timeout ends a silent
// one); a server that then grants the link's stream not within
// `stream_limit` could not be connected with either. With no `stream_limit`
// the wait for the stream has no end of its own: a caller that races the
// whole of it against its own limit gives none, so that its limit alone
// decides how the wait ends.
asio::awaitable<Result<ServerLink>> connect_server(
    QuicEndpoint& endpoint, const ServerInfo& server,
    std::optional<std::chrono::steady_clock::duration> stream_limit = server_stream_limit);

// Opens a stream on a connection to the signalling server, waiting at most
// `grant_limit` (none: for ever) for the server to grant it. A server that
// grants none in time fails it with `server_silent_text`; how long it was
// waited for goes to the log.
asio::awaitable<Result<QuicStream>> open_server_stream(
    QuicConnection& connection, std::optional<std::chrono::steady_clock::duration> grant_limit);

// The address to dial among those the resolver gave, in its order: the first
// IPv4 address, else the first of any family; none for an empty list.
std::optional<asio::ip::udp::endpoint> choose_server_address(
    std::span<const asio::ip::udp::endpoint> resolved);

// This machine's IPv4 addresses with `port`, as a client advertises them for
// direct connections: interface order, link-local addresses left out,
// loopback addresses last, and 127.0.0.1 when there is no loopback address
// (so the list is never empty); at most `proto::max_addresses` of them, one
// loopback address among them. An unreadable interface list counts as empty.
std::vector<proto::SocketAddr> local_addrs(std::uint16_t port);

// The same, from a given interface list.
std::vector<proto::SocketAddr> advertised_addrs(std::span<const NetInterface> interfaces, std::uint16_t port);

}  // namespace ov::client
