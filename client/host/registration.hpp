#pragma once

#include <asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "client/lib/records.hpp"
#include "client/net/quic_endpoint.hpp"
#include "client/net/server_link.hpp"
#include "proto/base/result.hpp"
#include "proto/messages/values.hpp"
#include "proto/tls/fingerprint.hpp"
#include "proto/tls/transport_config.hpp"

namespace ov::client {

// What a host's registration with the signalling server made.
struct Registration {
    // Accepts peers ("ov-peer/1") and carries the server connection.
    QuicEndpoint endpoint;
    ServerLink link;
    // This host's LAN addresses with the endpoint's port.
    std::vector<proto::SocketAddr> local_addrs;
    std::string remote_id;
    // SHA-256 of the fresh TLS certificate the endpoint presents.
    proto::Fingerprint fingerprint{};
};

// What the endpoint grants peers: until its viewer is admitted, a connection
// carries its Hello and little more, so that peers that never say Hello
// cannot make the host buffer for them.
std::shared_ptr<const proto::TransportConfig> peer_transport();

// Makes a fresh TLS identity and one endpoint for it, connects to the server
// from that endpoint, sends `Register` and waits for the answer: `Registered`
// gives the remote ID, `Error` fails with the server's text, anything else
// with "respuesta inesperada del servidor: ...". All of it, from the dial to
// the answer, has `limit`: a server that keeps the connection alive without
// granting the link's stream or answering by then fails the registration
// with "el servidor no respondió al registro". Must run on a strand: it races
// a timer.
asio::awaitable<Result<Registration>> register_host(ServerInfo server, std::string device_token,
                                                    std::chrono::milliseconds limit);

}  // namespace ov::client
