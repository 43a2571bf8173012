#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/ip/udp.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "client/net/connection_host.hpp"
#include "client/net/quic_connection.hpp"
#include "proto/tls/quic_tls_config.hpp"

namespace ov::testing {

// One client handshake on a socket of its own, as behind a middlebox that
// lets only Initials and Retries through: of what the server sends, only a
// Retry reaches the connection, which answers it with the server's token;
// the server's answers to that are counted, never read. Runs on the
// socket's executor once started. For hardening tests.
//
// A plain socket with a small receive buffer: a party that dials hundreds of
// times a second must not pay for the batched I/O of an endpoint's socket.
class HalfOpenClient final : public client::ConnectionHost,
                             public std::enable_shared_from_this<HalfOpenClient> {
public:
    // Binds a socket to `local` (any port). Throws when it cannot.
    HalfOpenClient(asio::any_io_executor executor, const asio::ip::address& local);

    // Throws when the connection cannot be made.
    void start(const asio::ip::udp::endpoint& server, const proto::ClientConfig& config);

    // The server answered with more than a Retry: it holds a handshake for us.
    bool answered() const { return handshakes_held_.load() > 0; }
    // The handshakes the server took up for this client: one for each
    // connection ID the server answered from.
    std::size_t handshakes_held() const { return handshakes_held_.load(); }
    // When each of those answers was read, in order; on the socket's
    // executor only.
    const std::vector<std::chrono::steady_clock::time_point>& answered_at() const { return answered_at_; }

    // Sends the Initial that opened the handshake again, unchanged, as an
    // attacker replays it: after a Retry, the one that carried the token.
    // Not before the server has answered or sent its Retry: until then each
    // replay would only cost the server another Retry.
    bool replay();

    // Goes silent for good: the socket closes and the connection is let go.
    // Answers already waiting in the socket are read and counted first.
    void release();

    // ConnectionHost
    client::UdpSocket::SendStatus send(const asio::ip::udp::endpoint& to, const asio::ip::address& from,
                                       std::span<const std::uint8_t> packets, std::size_t segment,
                                       Error& error) override;
    void when_writable(std::shared_ptr<client::QuicConnection> connection) override;
    void add_route(std::span<const std::uint8_t>, std::shared_ptr<client::QuicConnection>) override {}
    void remove_route(std::span<const std::uint8_t>) override {}
    bool handshakes_under_pressure() const override { return false; }
    void established(std::shared_ptr<client::QuicConnection>) override {}
    void finished(std::shared_ptr<client::QuicConnection>) override {}

private:
    void wait_readable();
    void receive();
    // Reads every datagram waiting; Retries go to the connection only when
    // `follow_retry`. True if one did.
    bool read_waiting(bool follow_retry);
    void note_answer(std::span<const std::uint8_t> datagram);

    asio::ip::udp::socket socket_;
    // A server's handshake datagrams fit in 1500 bytes; only their headers
    // and whole Retries are read.
    std::array<std::uint8_t, 4096> datagram_;
    std::shared_ptr<client::QuicConnection> connection_;
    asio::ip::udp::endpoint server_;
    bool keep_next_sent_ = true;                         // the next datagram sent opens the handshake
    bool retried_ = false;                               // the server's Retry was answered
    std::vector<std::uint8_t> opening_;                  // the datagram that opened the handshake
    std::vector<std::vector<std::uint8_t>> answer_ids_;  // the server's connection IDs seen
    std::vector<std::chrono::steady_clock::time_point> answered_at_;
    std::atomic<std::size_t> handshakes_held_{0};
};

}  // namespace ov::testing
