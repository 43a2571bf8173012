#include "testing/peers/half_open_handshakes.hpp"

#include <asio/post.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "client/net/connection_host.hpp"
#include "client/net/quic_connection.hpp"
#include "client/net/udp_socket.hpp"
#include "proto/tls/quic_tls_config.hpp"

namespace ov::testing {
namespace {

asio::ip::address_v4 client_address(std::size_t index) {
    return asio::ip::address_v4(asio::ip::make_address_v4("127.0.9.1").to_uint() +
                                static_cast<std::uint32_t>(index));
}

bool is_long_header(std::span<const std::uint8_t> datagram) {
    return !datagram.empty() && (datagram[0] & 0x80) != 0;
}

// QUIC version 1: the long header's type bits are 3 for a Retry.
bool is_retry(std::span<const std::uint8_t> datagram) {
    return is_long_header(datagram) && (datagram[0] & 0x30) == 0x30;
}

}  // namespace

// One client connection on a socket of its own, behind the middlebox: of
// what the server sends, only a Retry reaches the connection.
class HalfOpenHandshakes::Client final : public client::ConnectionHost,
                                         public std::enable_shared_from_this<Client> {
public:
    explicit Client(client::UdpSocket socket) : socket_(std::move(socket)) {}

    void start(const asio::ip::udp::endpoint& server, const proto::ClientConfig& config) {
        auto dialled = client::QuicConnection::dial(shared_from_this(), socket_.socket().get_executor(),
                                                    socket_.local_endpoint(), server, config, "orvane");
        if (!dialled.ok()) throw std::runtime_error("half-open handshake: " + dialled.error().text());
        connection_ = std::move(*dialled);
        connection_->flush();
        wait_readable();
    }

    // The server answered the client's Initial: it holds the handshake.
    bool answered() const { return answered_.load(); }

    // Breaks the cycle with the connection, which holds its host.
    void release() { connection_.reset(); }

    // ConnectionHost
    client::UdpSocket::SendStatus send(const asio::ip::udp::endpoint& to, const asio::ip::address& from,
                                       std::span<const std::uint8_t> packets, std::size_t segment,
                                       Error& error) override {
        return socket_.send(to, from, packets, segment, error);
    }
    void when_writable(std::shared_ptr<client::QuicConnection> connection) override {
        asio::post(socket_.socket().get_executor(), [connection] { connection->on_writable(); });
    }
    void add_route(std::span<const std::uint8_t>, std::shared_ptr<client::QuicConnection>) override {}
    void remove_route(std::span<const std::uint8_t>) override {}
    void established(std::shared_ptr<client::QuicConnection>) override {}
    void finished(std::shared_ptr<client::QuicConnection>) override {}

private:
    void wait_readable() {
        socket_.socket().async_wait(asio::ip::udp::socket::wait_read,
                                    [self = shared_from_this()](asio::error_code ec) {
                                        if (ec || !self->connection_) return;
                                        self->receive();
                                        self->wait_readable();
                                    });
    }

    void receive() {
        bool retried = false;
        socket_.receive([this, &retried](const asio::ip::udp::endpoint&, const asio::ip::address&,
                                         std::span<std::uint8_t> datagram) {
            if (is_retry(datagram)) {
                connection_->on_datagram(datagram);
                retried = true;
            } else if (is_long_header(datagram)) {
                answered_.store(true);
            }
        });
        if (retried) connection_->after_receive();
    }

    client::UdpSocket socket_;
    std::shared_ptr<client::QuicConnection> connection_;
    std::atomic<bool> answered_{false};
};

HalfOpenHandshakes::HalfOpenHandshakes(const asio::ip::udp::endpoint& server, std::string_view alpn,
                                       std::size_t count, std::size_t per_address,
                                       std::chrono::milliseconds limit) {
    auto config = proto::client_config(proto::Fingerprint{}, proto::alpn_bytes(alpn));
    if (!config.ok()) throw std::runtime_error("half-open handshakes: " + config.error().text());
    // Started before the thread runs, so nothing else touches them meanwhile.
    try {
        for (std::size_t i = 0; i < count; ++i) {
            auto socket = client::UdpSocket::bind(io_.get_executor(), {client_address(i / per_address), 0});
            if (!socket.ok()) throw std::runtime_error("half-open handshakes: " + socket.error().text());
            clients_.push_back(std::make_shared<Client>(std::move(*socket)));
            clients_.back()->start(server, **config);
        }
    } catch (...) {
        stop();
        throw;
    }
    thread_ = std::thread([this] { io_.run(); });

    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto all_answered = [this] {
        return std::ranges::all_of(clients_, [](const auto& client) { return client->answered(); });
    };
    while (!all_answered()) {
        if (std::chrono::steady_clock::now() > deadline) {
            stop();
            throw std::runtime_error("half-open handshakes: the server did not answer them all");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

HalfOpenHandshakes::~HalfOpenHandshakes() {
    stop();
}

void HalfOpenHandshakes::stop() {
    io_.stop();
    if (thread_.joinable()) thread_.join();
    for (auto& client : clients_) client->release();
}

}  // namespace ov::testing
