#pragma once

#include <asio/ip/udp.hpp>

#include <cstdint>
#include <memory>
#include <span>

#include "client/net/udp_socket.hpp"

namespace ov::client {

class QuicConnection;

// What a connection needs from the endpoint that carries it: the socket,
// routing by connection ID, and news of its life. Called on the strand.
class ConnectionHost {
public:
    virtual ~ConnectionHost() = default;

    virtual UdpSocket::SendStatus send(const asio::ip::udp::endpoint& to, const asio::ip::address& from,
                                       std::span<const std::uint8_t> packets, std::size_t segment,
                                       Error& error) = 0;
    // Calls `connection->on_writable()` once the socket takes data again.
    virtual void when_writable(std::shared_ptr<QuicConnection> connection) = 0;

    virtual void add_route(std::span<const std::uint8_t> cid, std::shared_ptr<QuicConnection> connection) = 0;
    virtual void remove_route(std::span<const std::uint8_t> cid) = 0;

    // So many handshakes are open that a server's handshake making no
    // progress should give up its place.
    virtual bool handshakes_under_pressure() const = 0;
    // The handshake has completed (server side: the connection can be accepted).
    virtual void established(std::shared_ptr<QuicConnection> connection) = 0;
    // The connection is gone; drop every route to it.
    virtual void finished(std::shared_ptr<QuicConnection> connection) = 0;
};

}  // namespace ov::client
