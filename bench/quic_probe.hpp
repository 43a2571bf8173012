#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bench/peer_process.hpp"
#include "client/net/quic_endpoint.hpp"
#include "proto/base/result.hpp"
#include "proto/tls/identity.hpp"
#include "proto/tls/quic_tls_config.hpp"
#include "testing/must.hpp"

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

// A listening endpoint with `identity` in a child process, which reads every
// stream to its end and answers with the number of bytes it read; and a
// dialling endpoint here, pinned to it. Build it before anything in this
// process has started the engine runtime.
class QuicPeers {
public:
    explicit QuicPeers(const proto::Identity& identity);

    // A new connection to the listening endpoint.
    asio::awaitable<Result<std::shared_ptr<client::QuicConnection>>> connect();

    // CPU time the listening process has used so far.
    double server_cpu_seconds();

private:
    PeerProcess server_;
    asio::ip::udp::endpoint server_address_;
    std::shared_ptr<const proto::ClientConfig> config_;
    client::QuicEndpoint client_;
};

struct Throughput {
    double seconds = 0;
    double cpu_seconds = 0;  // both ends of the connection: both processes
};

// Moves `total` bytes from the client to the server over `streams` streams
// of one new connection, all of them at once; timed until the server has
// answered for every stream.
Throughput quic_streams(QuicPeers& peers, std::size_t streams, std::size_t total);

}  // namespace ov::bench
