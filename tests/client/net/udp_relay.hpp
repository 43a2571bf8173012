#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <asio/ip/udp.hpp>

namespace ov::client::testing {

// A UDP relay on this machine between one client and one server that can be muted,
// so that a peer falls silent without closing anything, and that notes the
// addresses the server answers from and the size of every datagram it passed
// on from the client.
class UdpRelay {
public:
    // Clients send to `front` (loopback unless given).
    explicit UdpRelay(const asio::ip::udp::endpoint& server,
                      asio::ip::address_v4 front = asio::ip::address_v4::loopback())
        : server_(server), front_address_(front) {
        front_ = bound_socket(front);
        back_ = bound_socket(asio::ip::address_v4::loopback());
        thread_ = std::thread([this] { run(); });
    }
    ~UdpRelay() {
        stop_ = true;
        thread_.join();
        ::close(front_);
        ::close(back_);
    }
    UdpRelay(const UdpRelay&) = delete;
    UdpRelay& operator=(const UdpRelay&) = delete;

    // Where clients send.
    asio::ip::udp::endpoint address() const {
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        getsockname(front_, reinterpret_cast<sockaddr*>(&addr), &len);
        return {front_address_, ntohs(addr.sin_port)};
    }

    // From now on every datagram, either way, is dropped.
    void mute() { muted_ = true; }

    // The addresses the server's datagrams came from, each once.
    std::vector<asio::ip::udp::endpoint> reply_sources() const {
        std::lock_guard lock(sources_mutex_);
        return sources_;
    }

    // The length of each datagram passed on from the client, in order.
    std::vector<std::size_t> client_datagram_sizes() const {
        std::lock_guard lock(sources_mutex_);
        return client_sizes_;
    }

private:
    static int bound_socket(asio::ip::address_v4 address) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(address.to_uint());
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            throw std::runtime_error("relay socket");
        }
        return fd;
    }

    void run() {
        std::vector<std::uint8_t> buffer(65536);
        sockaddr_storage client{};
        socklen_t client_len = 0;
        while (!stop_) {
            pollfd fds[2] = {{front_, POLLIN, 0}, {back_, POLLIN, 0}};
            if (::poll(fds, 2, 20) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                sockaddr_storage from{};
                socklen_t from_len = sizeof from;
                const auto n = ::recvfrom(front_, buffer.data(), buffer.size(), 0,
                                          reinterpret_cast<sockaddr*>(&from), &from_len);
                if (n > 0 && !muted_) {
                    note_client_datagram(static_cast<std::size_t>(n));
                    client = from;
                    client_len = from_len;
                    ::sendto(back_, buffer.data(), n, 0, server_.data(), server_.size());
                }
            }
            if (fds[1].revents & POLLIN) {
                asio::ip::udp::endpoint source;
                socklen_t source_len = static_cast<socklen_t>(source.capacity());
                const auto n = ::recvfrom(back_, buffer.data(), buffer.size(), 0, source.data(), &source_len);
                if (n > 0) note_source(source, source_len);
                if (n > 0 && !muted_ && client_len != 0) {
                    ::sendto(front_, buffer.data(), n, 0, reinterpret_cast<sockaddr*>(&client), client_len);
                }
            }
        }
    }

    void note_source(asio::ip::udp::endpoint source, socklen_t length) {
        source.resize(length);
        std::lock_guard lock(sources_mutex_);
        if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) sources_.push_back(source);
    }

    void note_client_datagram(std::size_t size) {
        std::lock_guard lock(sources_mutex_);
        client_sizes_.push_back(size);
    }

    asio::ip::udp::endpoint server_;
    asio::ip::address_v4 front_address_;
    mutable std::mutex sources_mutex_;  // guards sources_ and client_sizes_
    std::vector<asio::ip::udp::endpoint> sources_;
    std::vector<std::size_t> client_sizes_;
    int front_ = -1;
    int back_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> muted_{false};
    std::thread thread_;
};

}  // namespace ov::client::testing
