#include "testing/peers/half_open_client.hpp"

#include <ngtcp2/ngtcp2.h>

#include <asio/post.hpp>

#include <algorithm>
#include <stdexcept>

namespace ov::testing {
namespace {

// The length of the connection IDs our endpoints choose.
constexpr std::size_t cid_length = 18;

bool is_long_header(std::span<const std::uint8_t> datagram) {
    return !datagram.empty() && (datagram[0] & 0x80) != 0;
}

// QUIC version 1: the long header's type bits are 3 for a Retry.
bool is_retry(std::span<const std::uint8_t> datagram) {
    return is_long_header(datagram) && (datagram[0] & 0x30) == 0x30;
}

asio::ip::udp::socket bound_socket(asio::any_io_executor executor, const asio::ip::address& local) {
    asio::ip::udp::socket socket(executor);
    asio::error_code ec;
    socket.open(local.is_v4() ? asio::ip::udp::v4() : asio::ip::udp::v6(), ec);
    if (!ec) socket.bind({local, 0}, ec);
    if (!ec) socket.non_blocking(true, ec);
    if (ec)
        throw std::runtime_error("half-open handshake: bind to " + local.to_string() + ": " + ec.message());
    return socket;
}

}  // namespace

HalfOpenClient::HalfOpenClient(asio::any_io_executor executor, const asio::ip::address& local)
    : socket_(bound_socket(std::move(executor), local)) {}

void HalfOpenClient::start(const asio::ip::udp::endpoint& server, const proto::ClientConfig& config) {
    server_ = server;
    auto dialled = client::QuicConnection::dial(shared_from_this(), socket_.get_executor(),
                                                socket_.local_endpoint(), server, config, "orvane");
    if (!dialled.ok()) throw std::runtime_error("half-open handshake: " + dialled.error().text());
    connection_ = std::move(*dialled);
    connection_->flush();
    wait_readable();
}

bool HalfOpenClient::replay() {
    if (opening_.empty() || !connection_ || !(retried_ || answered())) return false;
    asio::error_code ec;
    socket_.send_to(asio::buffer(opening_), server_, 0, ec);
    return !ec;
}

void HalfOpenClient::release() {
    if (connection_) read_waiting(false);
    asio::error_code ignored;
    socket_.close(ignored);
    if (!connection_) return;
    // Nothing it sends now leaves: the server hears nothing more.
    connection_->close_now(0, "");
    connection_.reset();  // breaks the cycle with the connection, which holds its host
}

client::UdpSocket::SendStatus HalfOpenClient::send(const asio::ip::udp::endpoint& to,
                                                   const asio::ip::address&,
                                                   std::span<const std::uint8_t> packets, std::size_t segment,
                                                   Error& error) {
    if (keep_next_sent_) {
        const auto first = packets.first(std::min(segment, packets.size()));
        opening_.assign(first.begin(), first.end());
        keep_next_sent_ = false;
    }
    for (std::size_t offset = 0; offset < packets.size(); offset += segment) {
        const std::size_t size = std::min(segment, packets.size() - offset);
        asio::error_code ec;
        socket_.send_to(asio::buffer(packets.data() + offset, size), to, 0, ec);
        if (ec == asio::error::would_block) return client::UdpSocket::SendStatus::would_block;
        if (ec) {
            error = Error("send a datagram of a half-open handshake", Error(ec.message()));
            return client::UdpSocket::SendStatus::failed;
        }
    }
    return client::UdpSocket::SendStatus::sent;
}

void HalfOpenClient::when_writable(std::shared_ptr<client::QuicConnection> connection) {
    asio::post(socket_.get_executor(), [connection] { connection->on_writable(); });
}

void HalfOpenClient::wait_readable() {
    socket_.async_wait(asio::ip::udp::socket::wait_read, [self = shared_from_this()](asio::error_code ec) {
        if (ec || !self->connection_) return;
        self->receive();
        self->wait_readable();
    });
}

void HalfOpenClient::receive() {
    if (read_waiting(true)) connection_->after_receive();
}

bool HalfOpenClient::read_waiting(bool follow_retry) {
    bool retry = false;
    for (;;) {
        asio::ip::udp::endpoint sender;
        asio::error_code ec;
        const std::size_t size = socket_.receive_from(asio::buffer(datagram_), sender, 0, ec);
        if (ec) break;
        const std::span<std::uint8_t> datagram(datagram_.data(), size);
        if (is_retry(datagram)) {
            if (!follow_retry) continue;
            connection_->on_datagram(datagram);
            keep_next_sent_ = true;
            retried_ = true;
            retry = true;
        } else if (is_long_header(datagram)) {
            note_answer(datagram);
        }
    }
    return retry;
}

void HalfOpenClient::note_answer(std::span<const std::uint8_t> datagram) {
    ngtcp2_version_cid ids{};
    if (ngtcp2_pkt_decode_version_cid(&ids, datagram.data(), datagram.size(), cid_length) != 0) return;
    std::vector<std::uint8_t> id(ids.scid, ids.scid + ids.scidlen);
    if (std::ranges::find(answer_ids_, id) != answer_ids_.end()) return;
    answer_ids_.push_back(std::move(id));
    answered_at_.push_back(std::chrono::steady_clock::now());
    handshakes_held_.store(answer_ids_.size());
}

}  // namespace ov::testing
