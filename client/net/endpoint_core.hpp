/*
 * Ties one UDP socket to the connections sharing it. connections_ holds each from its creation
 * until it is finished, while the other containers mark a stage it is in or a way to find it.
 * connect, accept and wait_idle move to the strand by themselves; close and the ConnectionHost
 * calls touch the state directly and must already run there.
 */
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "client/net/cid_key.hpp"
#include "client/net/connection_host.hpp"
#include "client/net/handshake_gate.hpp"
#include "client/net/quic_connection.hpp"
#include "client/net/udp_socket.hpp"
#include "client/net/wake_signal.hpp"

namespace ov::client {

// The state behind a QuicEndpoint; lives on one strand with its socket and
// every connection it carries.
class EndpointCore final : public ConnectionHost, public std::enable_shared_from_this<EndpointCore> {
public:
    // A null server makes an endpoint that only dials out.
    EndpointCore(asio::any_io_executor strand, UdpSocket socket,
                 std::shared_ptr<const proto::ServerConfig> server);

    // Needs the object to be owned by a shared pointer already. Call it once: a second call would
    // set two loops reading the same socket.
    void start();
    asio::any_io_executor strand() const { return strand_; }
    const asio::ip::udp::endpoint& local_endpoint() const { return socket_.local_endpoint(); }

    asio::awaitable<Result<std::shared_ptr<QuicConnection>>> connect(
        asio::ip::udp::endpoint remote, std::shared_ptr<const proto::ClientConfig> config,
        std::string server_name);
    // Hands out connections in the order their handshakes completed; fails once the endpoint is
    // closed.
    asio::awaitable<Result<std::shared_ptr<QuicConnection>>> accept();
    // Drops connections not yet accepted. A second call does nothing. To see the connections out,
    // await wait_idle afterwards.
    void close(std::uint64_t code, const std::string& reason);
    asio::awaitable<void> wait_idle();

    // ConnectionHost
    UdpSocket::SendStatus send(const asio::ip::udp::endpoint& to, const asio::ip::address& from,
                               std::span<const std::uint8_t> packets, std::size_t segment, Error& error) override;
    void when_writable(std::shared_ptr<QuicConnection> connection) override;
    void add_route(std::span<const std::uint8_t> cid, std::shared_ptr<QuicConnection> connection) override;
    void remove_route(std::span<const std::uint8_t> cid) override;
    bool handshakes_under_pressure() const override;
    void established(std::shared_ptr<QuicConnection> connection) override;
    void finished(std::shared_ptr<QuicConnection> connection) override;

private:
    static asio::awaitable<void> receive_loop(std::shared_ptr<EndpointCore> self);
    void dispatch(const asio::ip::udp::endpoint& from, const asio::ip::address& to,
                  std::span<std::uint8_t> datagram, std::vector<std::shared_ptr<QuicConnection>>& touched);
    // A connection for a client's first Initial, if the handshake gate lets it in.
    std::shared_ptr<QuicConnection> admit(const asio::ip::udp::endpoint& from, const asio::ip::address& to,
                                          std::span<const std::uint8_t> datagram);
    // Gives up a handshake from the address group `group`; false if none.
    bool make_room_in(const asio::ip::address& group);
    void left_handshake(const std::shared_ptr<QuicConnection>& connection);

    asio::any_io_executor strand_;
    UdpSocket socket_;
    std::shared_ptr<const proto::ServerConfig> server_;
    bool closed_ = false;

    std::unordered_set<std::shared_ptr<QuicConnection>> connections_;  // until closed and drained
    // Its total equals the size of handshaking_.
    HandshakeGate handshake_gate_;
    // Accepted, handshake not complete; oldest first.
    std::vector<std::shared_ptr<QuicConnection>> handshaking_;
    WakeSignal idle_signal_;
    // Several IDs may lead to one connection.
    std::unordered_map<CidKey, std::shared_ptr<QuicConnection>, CidKey::Hash> routes_;
    // Handshake complete, not yet taken by accept().
    std::deque<std::shared_ptr<QuicConnection>> accepted_;
    WakeSignal accepted_signal_;
    // Not empty exactly while a wait for the socket to become writable is pending.
    std::vector<std::shared_ptr<QuicConnection>> blocked_writers_;
};

}  // namespace ov::client
