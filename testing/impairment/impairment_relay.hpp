#pragma once

#include <asio/ip/udp.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <queue>
#include <thread>
#include <vector>

#include "client/wake/unique_fd.hpp"
#include "testing/impairment/impairment.hpp"
#include "testing/impairment/link_direction.hpp"

namespace ov::testing {

// A UDP relay in user space that stands for a poor network in front of one
// target (a host's or a server's port): clients send to `address()`, and it
// passes their datagrams on to the target and the answers back, each
// direction through its own `LinkDirection`. Each client gets a socket of
// its own towards the target, so the target sees one address per client.
// The same seed gives the same fates to the same sequence of datagrams.
class ImpairmentRelay {
public:
    struct Options {
        Impairment up;    // client to target
        Impairment down;  // target to client
        std::uint64_t seed = 1;
        asio::ip::address_v4 front = asio::ip::address_v4::loopback();
    };

    // Throws std::system_error when a socket cannot be made.
    ImpairmentRelay(asio::ip::udp::endpoint target, Options options);
    ~ImpairmentRelay();
    ImpairmentRelay(const ImpairmentRelay&) = delete;
    ImpairmentRelay& operator=(const ImpairmentRelay&) = delete;

    // Where clients send.
    asio::ip::udp::endpoint address() const { return address_; }

    void set_up(const Impairment& impairment);
    void set_down(const Impairment& impairment);
    void set_both(const Impairment& impairment);

    LinkDirection::Counts up_counts() const;
    LinkDirection::Counts down_counts() const;

    // The address the target sees `client`'s datagrams come from; none
    // before the relay has had one from `client`.
    std::optional<asio::ip::udp::endpoint> target_side_of(const asio::ip::udp::endpoint& client) const;

    // At most this many clients are served; datagrams of any further one are dropped.
    static constexpr std::size_t max_clients = 64;

private:
    using Clock = LinkDirection::Clock;

    struct Datagram {
        Clock::time_point due;
        std::uint64_t order;  // keeps datagrams due at the same time in the order they came
        int from_fd;
        asio::ip::udp::endpoint to;
        std::vector<std::uint8_t> bytes;
        bool operator>(const Datagram& other) const {
            return due != other.due ? due > other.due : order > other.order;
        }
    };

    void run();
    void receive_from_clients(std::vector<std::uint8_t>& buffer);
    void receive_from_target(int back_fd, const asio::ip::udp::endpoint& client,
                             std::vector<std::uint8_t>& buffer);
    void schedule(LinkDirection& direction, int from_fd, const asio::ip::udp::endpoint& to,
                  std::vector<std::uint8_t> bytes);
    void send_due();
    int back_socket_for(const asio::ip::udp::endpoint& client);

    const asio::ip::udp::endpoint target_;
    client::UniqueFd front_;
    client::UniqueFd wake_;  // eventfd that ends the thread
    asio::ip::udp::endpoint address_;

    mutable std::mutex mutex_;  // guards the two directions and `target_sides_`
    LinkDirection up_;
    LinkDirection down_;
    std::map<asio::ip::udp::endpoint, asio::ip::udp::endpoint> target_sides_;  // client: its back socket

    // Used by the relay's thread only.
    std::map<asio::ip::udp::endpoint, client::UniqueFd> back_;
    std::priority_queue<Datagram, std::vector<Datagram>, std::greater<>> pending_;
    std::uint64_t next_order_ = 0;

    std::thread thread_;
};

}  // namespace ov::testing
