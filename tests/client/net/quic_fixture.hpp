/*
 * Gives tests a server and a client QUIC endpoint plus helpers that connect them, exchange a
 * message and read why a connection ended. These helpers hand a coroutine to the shared runtime
 * and block the calling thread until it yields a value, so they are for plain test code and not
 * for use inside a coroutine. The usual order is to build the endpoints, connect, then work on the
 * two connection handles.
 */
#pragma once

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "client/lib/runtime.hpp"
#include "client/net/quic_endpoint.hpp"
#include "client/net/quic_stream.hpp"
#include "proto/tls/quic_tls_config.hpp"
#include "testing/must.hpp"

// Loopback QUIC peers and the small steps the endpoint tests are made of.
namespace ov::client::testing {

using ConnectionPtr = std::shared_ptr<QuicConnection>;

// Port 0 lets the system pick a free port, so the real one has to be read from local_endpoint
// after binding.
inline const asio::ip::udp::endpoint loopback_any{asio::ip::address_v4::loopback(), 0};
inline constexpr std::string_view peer_alpn = "ov-peer/1";

using ov::testing::must;

// Runs `task` on the engine runtime and waits for its value.
template <class T>
T run(asio::awaitable<T> task) {
    return must(Runtime::get().block_on(std::move(task)));
}

inline asio::awaitable<void> sleep_for(std::chrono::milliseconds duration) {
    // The timer sits in the coroutine frame and so lives through the wait. If the wait is
    // cancelled, use_awaitable turns that into an exception.
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(asio::use_awaitable);
}

// The error a connection ended with, as text.
inline std::string end_text(ConnectionPtr connection) {
    auto task = [](ConnectionPtr connection) -> asio::awaitable<std::string> {
        // Sets no time limit: something must close the connection, or the caller blocks.
        const Error why = co_await connection->closed();
        co_return why.text();
    };
    return run(task(std::move(connection)));
}

// A byte pattern with no short period, so shifted or repeated chunks show.
inline std::uint8_t pattern_byte(std::size_t i) {
    // Only bits 13 to 20 of the product survive, so the bytes start 0, 187, 119, 51 and the
    // sequence repeats after 2 MiB, no sooner.
    return static_cast<std::uint8_t>((i * 2654435761u) >> 13);
}

// Position alone decides each byte, so data written in 1 MiB chunks can be checked in 64 KiB
// pieces.
inline std::vector<std::uint8_t> pattern(std::size_t offset, std::size_t size) {
    std::vector<std::uint8_t> out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = pattern_byte(offset + i);
    return out;
}

// A server endpoint with a fresh identity, and a client endpoint.
struct Peers {
    // `this->transport` names the member; the parameter has already been moved from when `server`
    // is built.
    explicit Peers(std::shared_ptr<const proto::TransportConfig> transport = proto::transport_config(),
                   asio::ip::udp::endpoint server_address = loopback_any)
        : identity(must(proto::Identity::generate())),
          transport(std::move(transport)),
          server(must(QuicEndpoint::bind(
              server_address,
              must(proto::server_config(identity, proto::alpn_bytes(peer_alpn), this->transport))))),
          client(must(QuicEndpoint::bind(loopback_any))) {}

    std::shared_ptr<const proto::ClientConfig> client_config(std::string_view alpn = peer_alpn) const {
        return must(proto::client_config(identity.fingerprint(), proto::alpn_bytes(alpn), transport));
    }

    // Members are initialised in this order, and `server` is built from `identity` and
    // `transport`, so both must stay above it.
    proto::Identity identity;
    std::shared_ptr<const proto::TransportConfig> transport;
    QuicEndpoint server;
    QuicEndpoint client;
};

// Dials `target` from `client` and returns both ends, the server's once accepted.
inline std::pair<ConnectionPtr, ConnectionPtr> connect(QuicEndpoint& client, QuicEndpoint& server,
                                                       asio::ip::udp::endpoint target,
                                                       std::shared_ptr<const proto::ClientConfig> config) {
    auto task = [](QuicEndpoint* client, QuicEndpoint* server, asio::ip::udp::endpoint target,
                   std::shared_ptr<const proto::ClientConfig> config)
        -> asio::awaitable<std::pair<ConnectionPtr, ConnectionPtr>> {
        // The accept below takes whichever connection the server hands out, so no other dial may
        // be waiting, or the pair would not belong together. `target` is separate from `server` so
        // that a dial can go through a relay.
        auto dialled = must(co_await client->connect(target, config, "orvane"));
        auto accepted = must(co_await server->accept());
        co_return std::pair{dialled, accepted};
    };
    return run(task(&client, &server, target, std::move(config)));
}

inline std::pair<ConnectionPtr, ConnectionPtr> connect(Peers& peers, asio::ip::udp::endpoint target,
                                                       std::shared_ptr<const proto::ClientConfig> config) {
    return connect(peers.client, peers.server, target, std::move(config));
}

inline std::pair<ConnectionPtr, ConnectionPtr> connect(Peers& peers) {
    return connect(peers, peers.server.local_endpoint(), peers.client_config());
}

// One message each way over a fresh stream; returns what came back.
inline std::string ping(ConnectionPtr from, ConnectionPtr to, std::string text) {
    auto task = [](ConnectionPtr from, ConnectionPtr to, std::string text) -> asio::awaitable<std::string> {
        auto out = must(co_await from->open_stream());
        std::vector<std::uint8_t> bytes(text.begin(), text.end());
        // Written before the accept, since the peer learns of a QUIC stream from its first frame.
        // Nobody reads until this returns, so the text must fit into the buffers.
        must(co_await out.send->write_all(std::move(bytes)));
        auto in = must(co_await to->accept_stream());
        std::vector<std::uint8_t> got(text.size());
        if (!must(co_await in.recv->read_exact(got))) co_return "(finished early)";
        must(co_await in.send->write_all(got));
        std::vector<std::uint8_t> back(text.size());
        if (!must(co_await out.recv->read_exact(back))) co_return "(finished early)";
        co_return std::string(back.begin(), back.end());
    };
    return run(task(std::move(from), std::move(to), std::move(text)));
}

}  // namespace ov::client::testing
