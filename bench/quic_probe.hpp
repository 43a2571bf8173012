#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "client/net/quic_endpoint.hpp"
#include "proto/base/result.hpp"
#include "proto/tls/identity.hpp"
#include "proto/tls/quic_tls_config.hpp"
#include "testing/must.hpp"

// Shared pieces of the loopback benchmarks: failing loudly, timing, and one
// QUIC stream's bulk throughput between two endpoints of this process.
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

// A listening endpoint and a dialling one on loopback, pinned to `identity`.
struct QuicPeers {
    explicit QuicPeers(const proto::Identity& identity);

    client::QuicEndpoint server;
    client::QuicEndpoint client;
    std::shared_ptr<const proto::ClientConfig> config;
};

struct Throughput {
    double seconds = 0;
    double cpu_seconds = 0;  // the whole process: both ends of the connection
};

// Moves `total` bytes from the client to the server over `streams` streams
// of one new connection, all of them at once.
Throughput quic_streams(QuicPeers& peers, std::size_t streams, std::size_t total);

}  // namespace ov::bench
