/*
 * Opens QUIC connections to a host from a range of loopback addresses and writes nothing on them
 * until `push` is called. The constructor dials one after the other and starts a background task
 * for each connection, which sets a shared `closed` flag when the connection ends. The counting
 * and waiting methods read only those flags. Tasks hold the connection and flag by shared pointer,
 * so they do not depend on the vector of strangers, which moves its elements as it grows.
 */
#include "testing/peers/silent_strangers.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>

#include "client/lib/runtime.hpp"
#include "proto/tls/quic_tls_config.hpp"

namespace ov::testing {
namespace {

constexpr auto dial_limit = std::chrono::seconds(10);
constexpr std::size_t push_piece_bytes = 64 * 1024;

asio::ip::address_v4 stranger_address(std::size_t index) {
    return asio::ip::address_v4(asio::ip::address_v4::loopback().to_uint() + 1 +
                                static_cast<std::uint32_t>(index));
}

asio::awaitable<void> watch_closed(std::shared_ptr<client::QuicConnection> connection,
                                   std::shared_ptr<std::atomic<bool>> closed) {
    (void)co_await connection->closed();
    closed->store(true);
}

asio::awaitable<void> push_stream(std::shared_ptr<client::QuicConnection> connection,
                                  client::QuicStream stream, std::size_t bytes) {
    for (std::size_t sent = 0; sent < bytes; sent += push_piece_bytes) {
        // The last piece is cut to what is left: 100000 bytes go as 65536 and then 34464.
        std::vector<std::uint8_t> piece(std::min(push_piece_bytes, bytes - sent), 0);
        if (!(co_await stream.send->write_all(std::move(piece))).ok()) co_return;
    }
    // Kept open until the connection ends: dropping it would finish it.
    (void)co_await connection->closed();
}

// Opens the streams one after the other: a host that grants no more streams
// leaves the rest waiting until the connection ends.
asio::awaitable<void> push_streams(std::shared_ptr<client::QuicConnection> connection,
                                   SilentStrangers::Push push) {
    // The first stream comes on top of the extra ones, hence `<=`: two extra streams make three.
    for (std::size_t i = 0; i <= push.extra_streams; ++i) {
        auto stream = co_await connection->open_stream();
        if (!stream.ok()) co_return;
        const std::size_t bytes = i == 0 ? push.first_stream : push.extra_bytes;
        // Each stream gets a task of its own, since a writer waits for the end of the connection:
        // awaiting it here would hold back the next stream.
        client::Runtime::get().spawn("stranger push", push_stream(connection, std::move(*stream), bytes));
    }
}

// The connection once its handshake is done; none when it failed.
asio::awaitable<std::shared_ptr<client::QuicConnection>> dial(
    client::QuicEndpoint* from, asio::ip::udp::endpoint host,
    std::shared_ptr<const proto::ClientConfig> config) {
    auto connected = co_await from->connect(host, std::move(config), "orvane");
    co_return connected.ok() ? *connected : nullptr;
}

}  // namespace

SilentStrangers::SilentStrangers(const asio::ip::udp::endpoint& host, const proto::Fingerprint& pin,
                                 std::size_t count, std::size_t per_address) {
    auto config = proto::client_config(pin, proto::alpn_bytes("ov-peer/1"));
    if (!config.ok()) throw std::runtime_error(config.error().text());
    for (std::size_t i = 0; i < count; ++i) {
        if (i % per_address == 0) {
            auto bound = client::QuicEndpoint::bind({stranger_address(i / per_address), 0});
            if (!bound.ok()) throw std::runtime_error(bound.error().text());
            endpoints_.push_back(std::move(*bound));
        }
        auto connected =
            client::Runtime::get().block_on_for(dial(&endpoints_.back(), host, *config), dial_limit);
        // Tested from the outside in, as each test reads what the one before found present. The
        // null pointer is how `dial` reports a failed connect.
        if (!connected || !connected->ok() || **connected == nullptr) {
            throw std::runtime_error("stranger " + std::to_string(i) + " did not connect");
        }
        Stranger stranger{std::move(**connected)};
        client::Runtime::get().spawn("stranger watch", watch_closed(stranger.connection, stranger.closed));
        strangers_.push_back(std::move(stranger));
    }
}

SilentStrangers::~SilentStrangers() {
    for (auto& stranger : strangers_) stranger.connection->close(0, "");
}

void SilentStrangers::push(Push push) {
    for (auto& stranger : strangers_) {
        client::Runtime::get().spawn("stranger streams", push_streams(stranger.connection, push));
    }
}

std::size_t SilentStrangers::open() const {
    return static_cast<std::size_t>(
        std::ranges::count_if(strangers_, [](const Stranger& stranger) { return !stranger.closed->load(); }));
}

bool SilentStrangers::is_open(std::size_t index) const {
    return !strangers_.at(index).closed->load();
}

bool SilentStrangers::wait_open_at_most(std::size_t count, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The count is looked at before the clock, so a state already reached gives true even with a
    // limit of zero.
    while (open() > count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace ov::testing
