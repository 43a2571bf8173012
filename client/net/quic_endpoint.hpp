#pragma once

#include <asio/awaitable.hpp>
#include <asio/ip/udp.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "client/net/quic_connection.hpp"
#include "proto/base/result.hpp"
#include "proto/tls/quic_tls_config.hpp"

namespace ov::client {

class EndpointCore;

// One UDP socket carrying QUIC connections, driven from the engine runtime:
// it dials, and with a server configuration it also accepts. Datagrams are
// routed to their connection by destination connection ID. Dropping the
// endpoint closes it and every connection on it.
class QuicEndpoint {
public:
    // `server` may be null for an endpoint that only dials.
    static Result<QuicEndpoint> bind(const asio::ip::udp::endpoint& local,
                                     std::shared_ptr<const proto::ServerConfig> server = nullptr);

    // An endpoint on every local address and a port the system picks, that
    // reaches IPv4 and IPv6 peers alike (a dual-stack socket); IPv4 alone on
    // a system without IPv6.
    static Result<QuicEndpoint> bind_any(std::shared_ptr<const proto::ServerConfig> server = nullptr);

    QuicEndpoint(QuicEndpoint&&) noexcept;
    QuicEndpoint& operator=(QuicEndpoint&&) noexcept;
    ~QuicEndpoint();

    asio::ip::udp::endpoint local_endpoint() const;

    // A connection to `remote` whose handshake the server has confirmed; on
    // failure the error chain carries the cause (the TLS alert, the pin
    // mismatch, no confirmation within the handshake timeout).
    asio::awaitable<Result<std::shared_ptr<QuicConnection>>> connect(
        asio::ip::udp::endpoint remote, std::shared_ptr<const proto::ClientConfig> config,
        std::string server_name);

    // The next connection a peer opened, once its handshake is complete.
    asio::awaitable<Result<std::shared_ptr<QuicConnection>>> accept();

    // Closes every connection with `code` and `reason`, then the socket.
    void close(std::uint64_t code, std::string reason);

    // Resolves once no connection is left on the endpoint, closing ones
    // included (a closed connection lingers a few probe timeouts).
    asio::awaitable<void> wait_idle();

private:
    explicit QuicEndpoint(std::shared_ptr<EndpointCore> core);

    std::shared_ptr<EndpointCore> core_;
};

}  // namespace ov::client
