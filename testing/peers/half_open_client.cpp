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

}  // namespace

HalfOpenClient::HalfOpenClient(client::UdpSocket socket) : socket_(std::move(socket)) {}

void HalfOpenClient::start(const asio::ip::udp::endpoint& server, const proto::ClientConfig& config) {
    server_ = server;
    auto dialled = client::QuicConnection::dial(shared_from_this(), socket_.socket().get_executor(),
                                                socket_.local_endpoint(), server, config, "orvane");
    if (!dialled.ok()) throw std::runtime_error("half-open handshake: " + dialled.error().text());
    connection_ = std::move(*dialled);
    connection_->flush();
    wait_readable();
}

bool HalfOpenClient::replay() {
    if (opening_.empty() || !connection_) return false;
    Error error("");
    return socket_.send(server_, socket_.local_endpoint().address(), opening_, opening_.size(), error) ==
           client::UdpSocket::SendStatus::sent;
}

void HalfOpenClient::release() {
    socket_.close();
    if (!connection_) return;
    // Nothing it sends now leaves: the server hears nothing more.
    connection_->close_now(0, "");
    connection_.reset();  // breaks the cycle with the connection, which holds its host
}

client::UdpSocket::SendStatus HalfOpenClient::send(const asio::ip::udp::endpoint& to,
                                                   const asio::ip::address& from,
                                                   std::span<const std::uint8_t> packets, std::size_t segment,
                                                   Error& error) {
    if (keep_next_sent_) {
        const auto first = packets.first(std::min(segment, packets.size()));
        opening_.assign(first.begin(), first.end());
        keep_next_sent_ = false;
    }
    return socket_.send(to, from, packets, segment, error);
}

void HalfOpenClient::when_writable(std::shared_ptr<client::QuicConnection> connection) {
    asio::post(socket_.socket().get_executor(), [connection] { connection->on_writable(); });
}

void HalfOpenClient::wait_readable() {
    socket_.socket().async_wait(asio::ip::udp::socket::wait_read,
                                [self = shared_from_this()](asio::error_code ec) {
                                    if (ec || !self->connection_) return;
                                    self->receive();
                                    self->wait_readable();
                                });
}

void HalfOpenClient::receive() {
    bool retry = false;
    socket_.receive([this, &retry](const asio::ip::udp::endpoint&, const asio::ip::address&,
                                   std::span<std::uint8_t> datagram) {
        if (is_retry(datagram)) {
            connection_->on_datagram(datagram);
            keep_next_sent_ = true;
            retry = true;
        } else if (is_long_header(datagram)) {
            note_answer(datagram);
        }
    });
    if (retry) connection_->after_receive();
}

void HalfOpenClient::note_answer(std::span<const std::uint8_t> datagram) {
    ngtcp2_version_cid ids{};
    if (ngtcp2_pkt_decode_version_cid(&ids, datagram.data(), datagram.size(), cid_length) != 0) return;
    std::vector<std::uint8_t> id(ids.scid, ids.scid + ids.scidlen);
    if (std::ranges::find(answer_ids_, id) != answer_ids_.end()) return;
    answer_ids_.push_back(std::move(id));
    handshakes_held_.store(answer_ids_.size());
}

}  // namespace ov::testing
