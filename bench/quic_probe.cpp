#include "bench/quic_probe.hpp"

#include <future>
#include <utility>

#include "client/lib/runtime.hpp"
#include "client/net/quic_stream.hpp"

namespace ov::bench {
namespace {

using namespace ov::client;

constexpr std::size_t chunk_bytes = 1 << 20;
constexpr std::string_view alpn = "ov-peer/1";

}  // namespace

std::vector<std::uint8_t> payload_chunk() {
    std::vector<std::uint8_t> chunk(chunk_bytes);
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<std::uint8_t>(i * 131 + 7);
    return chunk;
}

QuicPeers::QuicPeers(const proto::Identity& identity)
    : server(must(QuicEndpoint::bind({asio::ip::address_v4::loopback(), 0},
                                     must(proto::server_config(identity, proto::alpn_bytes(alpn)))))),
      client(must(QuicEndpoint::bind({asio::ip::address_v4::loopback(), 0}))),
      config(must(proto::client_config(identity.fingerprint(), proto::alpn_bytes(alpn)))) {}

double quic_stream_seconds(QuicPeers& peers, std::size_t total) {
    auto connect = [](QuicEndpoint* client, QuicEndpoint* server,
                      std::shared_ptr<const proto::ClientConfig> config)
        -> asio::awaitable<std::pair<std::shared_ptr<QuicConnection>, std::shared_ptr<QuicConnection>>> {
        auto dialled = must(co_await client->connect(server->local_endpoint(), config, "orvane"));
        auto accepted = must(co_await server->accept());
        co_return std::pair{dialled, accepted};
    };
    auto [client, server] =
        must(Runtime::get().block_on(connect(&peers.client, &peers.server, peers.config)));

    auto receive = [](std::shared_ptr<QuicConnection> server) -> asio::awaitable<std::size_t> {
        auto stream = must(co_await server->accept_stream());
        std::vector<std::uint8_t> buffer(chunk_bytes);
        std::size_t received = 0;
        while (must(co_await stream.recv->read_exact(buffer))) received += buffer.size();
        co_return received;
    };
    auto send = [](std::shared_ptr<QuicConnection> client, std::size_t total) -> asio::awaitable<bool> {
        auto stream = must(co_await client->open_stream());
        const auto chunk = payload_chunk();
        for (std::size_t sent = 0; sent < total; sent += chunk.size())
            must(co_await stream.send->write_all(chunk));
        must(co_await stream.send->finish());
        co_return true;
    };

    const auto start = Clock::now();
    auto receiver =
        std::async(std::launch::async, [&] { return must(Runtime::get().block_on(receive(server))); });
    must(Runtime::get().block_on(send(client, total)));
    const std::size_t received = receiver.get();
    const double elapsed = seconds_since(start);
    if (received != total) throw std::runtime_error("QUIC stream lost bytes");
    client->close(0, "done");
    return elapsed;
}

}  // namespace ov::bench
