#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "client/net/quic_endpoint.hpp"
#include "proto/base/result.hpp"
#include "proto/tls/identity.hpp"
#include "proto/tls/quic_tls_config.hpp"
#include "testing/must.hpp"
#include "testing/peers/peer_process.hpp"

// Shared pieces of the loopback benchmarks: failing loudly, timing, and the
// bulk throughput of QUIC streams from an endpoint of this process to one in
// a process of its own.
namespace ov::bench {

using Clock = std::chrono::steady_clock;

using ov::testing::must;

inline double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double megabytes_per_second(std::size_t bytes, double seconds) {
    return bytes / seconds / 1e6;
}

// Bytes of the 1 MiB chunk the stream benchmarks send.
std::vector<std::uint8_t> payload_chunk();

// CPU time (user and system) this process has used so far.
double cpu_seconds_used();

// How the streams of `QuicPeers` travel from this process to the listening one.
enum class Route {
    // Raw bytes over one connection.
    direct,
    // Through a relay process that splices each stream onto a stream of its
    // own connection to the listening process, with the local signalling
    // server's relay copy. That copy moves whole frames, so these streams
    // carry 64 KiB frames, as a session's file data does.
    relayed,
};

// A listening endpoint with `identity` in a child process, which reads every
// stream to its end and answers with the number of bytes it read; and a
// dialling endpoint here, pinned to it, or to a relay in front of it. Build
// it before anything in this process has started the engine runtime; the
// first dial starts it.
class QuicPeers {
public:
    explicit QuicPeers(const proto::Identity& identity, Route route = Route::direct);

    Route route() const { return route_; }

    // A new connection to the listening endpoint.
    asio::awaitable<Result<std::shared_ptr<client::QuicConnection>>> connect();

    // CPU time the listening process, and the relay if any, have used so far.
    double server_cpu_seconds();

private:
    Route route_;
    testing::PeerProcess server_;
    std::unique_ptr<testing::PeerProcess> relay_;  // in front of `server_` on the relayed route
    asio::ip::udp::endpoint server_address_;       // what this process dials
    std::shared_ptr<const proto::ClientConfig> config_;
    std::optional<client::QuicEndpoint> client_;
};

struct Throughput {
    double seconds = 0;
    double cpu_seconds = 0;  // both ends of the connection: both processes
};

// Moves `total` bytes from the client to the server over `streams` streams
// of one new connection, all of them at once; timed until the server has
// answered for every stream. Through the relay `total` counts the frames'
// bodies.
Throughput quic_streams(QuicPeers& peers, std::size_t streams, std::size_t total);

}  // namespace ov::bench
