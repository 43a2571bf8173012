#include "bench/quic_probe.hpp"

#include <sys/resource.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <array>
#include <future>
#include <string>
#include <utility>

#include "client/lib/runtime.hpp"
#include "client/net/quic_stream.hpp"

namespace ov::bench {
namespace {

using namespace ov::client;

constexpr std::size_t chunk_bytes = 1 << 20;
constexpr std::string_view alpn = "ov-peer/1";

// The listening side's answer to one stream: the bytes it read, little-endian.
using Count = std::array<std::uint8_t, 8>;

Count count_bytes(std::uint64_t value) {
    Count bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

std::uint64_t count_value(const Count& bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) value |= std::uint64_t{bytes[i]} << (8 * i);
    return value;
}

// Reads `stream` to its end in whole chunks and answers with the count.
asio::awaitable<void> drain_stream(QuicStream stream) {
    std::vector<std::uint8_t> buffer(chunk_bytes);
    std::uint64_t received = 0;
    while (must(co_await stream.recv->read_exact(buffer))) received += buffer.size();
    const Count answer = count_bytes(received);
    must(co_await stream.send->write_all({answer.begin(), answer.end()}));
    must(co_await stream.send->finish());
}

asio::awaitable<void> drain_connection(std::shared_ptr<QuicConnection> connection) {
    for (;;) {
        auto stream = co_await connection->accept_stream();
        if (!stream.ok()) co_return;  // the client closed the connection
        Runtime::get().spawn("bench stream", drain_stream(std::move(*stream)));
    }
}

asio::awaitable<void> accept_connections(QuicEndpoint* endpoint) {
    for (;;) {
        auto connection = co_await endpoint->accept();
        if (!connection.ok()) co_return;
        Runtime::get().spawn("bench connection", drain_connection(std::move(*connection)));
    }
}

// The listening process: reports its port, then answers "cpu" requests
// until the parent closes the channel.
int serve_streams(const proto::Identity& identity, Channel& channel) {
    auto endpoint = must(QuicEndpoint::bind({asio::ip::address_v4::loopback(), 0},
                                            must(proto::server_config(identity, proto::alpn_bytes(alpn)))));
    Runtime::get().spawn("bench accept", accept_connections(&endpoint));
    channel.send(std::to_string(endpoint.local_endpoint().port()));
    for (;;) {
        std::string request;
        try {
            request = channel.receive();
        } catch (const std::runtime_error&) {
            return 0;  // the parent is done
        }
        if (request != "cpu") throw std::runtime_error("unknown request: " + request);
        channel.send(std::to_string(cpu_seconds_used()));
    }
}

}  // namespace

double cpu_seconds_used() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::vector<std::uint8_t> payload_chunk() {
    std::vector<std::uint8_t> chunk(chunk_bytes);
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<std::uint8_t>(i * 131 + 7);
    return chunk;
}

QuicPeers::QuicPeers(const proto::Identity& identity)
    : server_([&identity](Channel& channel) { return serve_streams(identity, channel); }),
      server_address_(asio::ip::address_v4::loopback(),
                      static_cast<asio::ip::port_type>(std::stoul(server_.channel().receive()))),
      config_(must(proto::client_config(identity.fingerprint(), proto::alpn_bytes(alpn)))),
      client_(must(QuicEndpoint::bind({asio::ip::address_v4::loopback(), 0}))) {}

asio::awaitable<Result<std::shared_ptr<QuicConnection>>> QuicPeers::connect() {
    return client_.connect(server_address_, config_, "orvane");
}

double QuicPeers::server_cpu_seconds() {
    server_.channel().send("cpu");
    return std::stod(server_.channel().receive());
}

Throughput quic_streams(QuicPeers& peers, std::size_t streams, std::size_t total) {
    const std::size_t share = total / streams;
    if (share * streams != total || share % chunk_bytes != 0) {
        throw std::invalid_argument("each stream must carry whole 1 MiB chunks");
    }
    auto dial = [](QuicPeers* peers) -> asio::awaitable<std::shared_ptr<QuicConnection>> {
        co_return must(co_await peers->connect());
    };
    auto connection = must(Runtime::get().block_on(dial(&peers)));

    auto send = [](std::shared_ptr<QuicConnection> connection,
                   std::size_t share) -> asio::awaitable<std::uint64_t> {
        auto stream = must(co_await connection->open_stream());
        const auto chunk = payload_chunk();
        for (std::size_t sent = 0; sent < share; sent += chunk.size())
            must(co_await stream.send->write_all(chunk));
        must(co_await stream.send->finish());
        Count answer{};
        if (!must(co_await stream.recv->read_exact(answer)))
            throw std::runtime_error("no answer from the server");
        co_return count_value(answer);
    };

    const double cpu_before = cpu_seconds_used() + peers.server_cpu_seconds();
    const auto start = Clock::now();
    std::vector<std::future<std::uint64_t>> senders;
    for (std::size_t i = 0; i < streams; ++i) {
        senders.push_back(
            asio::co_spawn(Runtime::get().executor(), send(connection, share), asio::use_future));
    }
    std::uint64_t received = 0;
    for (auto& sender : senders) received += sender.get();
    const double seconds = seconds_since(start);
    const double cpu_after = cpu_seconds_used() + peers.server_cpu_seconds();
    if (received != total) throw std::runtime_error("QUIC streams lost bytes");
    connection->close(0, "done");
    return {seconds, cpu_after - cpu_before};
}

}  // namespace ov::bench
