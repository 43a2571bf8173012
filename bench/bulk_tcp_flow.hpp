#pragma once

#include <asio/ip/address_v4.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "bench/net_namespace.hpp"
#include "client/wake/unique_fd.hpp"

namespace ov::bench {

// Another program's bulk transfer: one kernel TCP connection with the
// loss-based CUBIC, whose sender writes as fast as the connection takes and
// whose receiver reads everything, from a sender in `sender_side` to a
// receiver in `receiver_side` at `receiver_address`.
class BulkTcpFlow {
public:
    // Connects, sending nothing yet. Throws std::runtime_error when the
    // connection cannot be made.
    BulkTcpFlow(const NetNamespace& sender_side, const NetNamespace& receiver_side,
                const asio::ip::address_v4& receiver_address);
    ~BulkTcpFlow();
    BulkTcpFlow(const BulkTcpFlow&) = delete;
    BulkTcpFlow& operator=(const BulkTcpFlow&) = delete;

    void start();
    // Ends the connection at once, as a program that quits.
    void stop();

    std::uint64_t bytes_received() const { return received_.load(); }

    // The sender's view of the connection, as the kernel keeps it.
    struct SenderView {
        std::chrono::microseconds smoothed_round_trip;
        std::uint32_t retransmitted_segments;  // since the connection began
    };
    SenderView sender_view() const;

private:
    void send_all();
    void receive_all();

    client::UniqueFd sender_;
    client::UniqueFd receiver_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> received_{0};
    std::thread sending_;
    std::thread receiving_;
};

}  // namespace ov::bench
