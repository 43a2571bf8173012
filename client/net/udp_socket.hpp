#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/ip/udp.hpp>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "proto/base/result.hpp"

namespace ov::client {

// One non-blocking UDP socket with batched I/O: sends go out as one
// segmented (GSO) datagram train where the kernel allows, receives drain
// many datagrams per call with recvmmsg and GRO. Each datagram received
// reports the local address it arrived on, and a send may name the local
// address it leaves from, so a socket bound to the wildcard address answers
// from the address its peer used.
class UdpSocket {
public:
    enum class SendStatus { sent, would_block, failed };

    static Result<UdpSocket> bind(asio::any_io_executor executor, const asio::ip::udp::endpoint& local);

    UdpSocket(UdpSocket&&) = default;
    UdpSocket& operator=(UdpSocket&&) = default;

    asio::ip::udp::socket& socket() { return socket_; }
    const asio::ip::udp::endpoint& local_endpoint() const { return local_; }

    // Sends `packets` as datagrams of `segment` bytes each (the last may be
    // shorter), from the local address `from` unless it is unspecified. On
    // `failed`, `error` says why.
    SendStatus send(const asio::ip::udp::endpoint& to, const asio::ip::address& from,
                    std::span<const std::uint8_t> packets, std::size_t segment, Error& error);

    // `to` is the local address the datagram arrived on (unspecified when
    // the system did not say).
    using DatagramHandler = std::function<void(const asio::ip::udp::endpoint& from, const asio::ip::address& to,
                                               std::span<std::uint8_t>)>;

    // Reads what the kernel holds now, up to one batch; returns the number
    // of datagrams handed to `handler` (0 when nothing was waiting).
    std::size_t receive(const DatagramHandler& handler);

    void close();

private:
    explicit UdpSocket(asio::ip::udp::socket socket);

    SendStatus send_one_by_one(const asio::ip::udp::endpoint& to, const asio::ip::address& from,
                               std::span<const std::uint8_t> packets, std::size_t segment, Error& error);

    asio::ip::udp::socket socket_;
    asio::ip::udp::endpoint local_;
    bool gso_ = true;
    bool gro_ = false;
    std::vector<std::uint8_t> receive_buffers_;
};

}  // namespace ov::client
