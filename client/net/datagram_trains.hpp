#pragma once

#include <asio/ip/udp.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace ov::client {

// Gathers datagrams written one after another into trains that one send
// with UDP segmentation offload carries: every datagram of a train has the
// train's length, except that the last one may be shorter, and all go to
// one address. A train goes out when it is full, when a shorter datagram
// ends it, or before a longer datagram or another address starts the next.
class DatagramTrains {
public:
    // Sends one train; false when the socket refused it for now (the train
    // is then kept in line by the sender and nothing more should be written).
    using Send = std::function<bool(const asio::ip::udp::endpoint& to, std::span<const std::uint8_t> datagrams,
                                    std::size_t segment)>;

    // `buffer` holds `max_datagrams` datagrams of `room` bytes at least.
    DatagramTrains(std::span<std::uint8_t> buffer, std::size_t room, std::size_t max_datagrams, Send send);

    // Where the next datagram is written: `room` bytes.
    std::span<std::uint8_t> next() const { return buffer_.subspan(used_, room_); }
    // Takes the `size`-byte datagram just written at next(), bound for `to`.
    void add(std::size_t size, const asio::ip::udp::endpoint& to);
    // Sends the train being gathered.
    void finish() { send_train(); }
    // False once a send was refused.
    bool accepting() const { return !refused_; }

private:
    void send_train();

    std::span<std::uint8_t> buffer_;
    std::size_t room_;
    std::size_t max_datagrams_;
    Send send_;

    asio::ip::udp::endpoint to_;
    std::size_t segment_ = 0;
    std::size_t count_ = 0;
    std::size_t used_ = 0;
    bool refused_ = false;
};

}  // namespace ov::client
