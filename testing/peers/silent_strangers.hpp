#pragma once

#include <asio/ip/udp.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include "client/net/quic_endpoint.hpp"
#include "proto/tls/fingerprint.hpp"

// Peers that finish the QUIC handshake with a host and never say Hello, as
// someone trying to keep viewers out, or to make the host buffer for them,
// would: for hardening tests and benchmarks.
namespace ov::testing {

class SilentStrangers {
public:
    // `count` connections to the host at `host`, pinned to `pin`, from
    // loopback addresses 127.0.0.2 upwards, `per_address` from each. Throws
    // when a connection does not come up.
    SilentStrangers(const asio::ip::udp::endpoint& host, const proto::Fingerprint& pin, std::size_t count,
                    std::size_t per_address);
    // Closes every connection.
    ~SilentStrangers();
    SilentStrangers(const SilentStrangers&) = delete;
    SilentStrangers& operator=(const SilentStrangers&) = delete;

    // What each connection writes, never a Hello: zero bytes, `first_stream`
    // of them on its first stream (one is the start of a length prefix that
    // never ends), then `extra_bytes` on each of `extra_streams` more streams.
    struct Push {
        std::size_t first_stream = 1;
        std::size_t extra_streams = 0;
        std::size_t extra_bytes = 0;
    };
    // Starts the writes of every connection in the background: they go as
    // far as the host's stream limit and credit let them.
    void push(Push push);

    // Connections the host has not closed.
    std::size_t open() const;
    // Whether the `index`th connection made (from 0) is still open.
    bool is_open(std::size_t index) const;
    // Waits until at most `count` connections are open; false if that has not
    // happened within `limit`.
    bool wait_open_at_most(std::size_t count, std::chrono::milliseconds limit) const;

private:
    struct Stranger {
        std::shared_ptr<client::QuicConnection> connection;
        std::shared_ptr<std::atomic<bool>> closed = std::make_shared<std::atomic<bool>>(false);
    };

    std::vector<client::QuicEndpoint> endpoints_;
    std::vector<Stranger> strangers_;
};

}  // namespace ov::testing
