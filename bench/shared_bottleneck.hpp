#pragma once

#include <asio/ip/address_v4.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "bench/net_namespace.hpp"
#include "bench/tun_wire.hpp"

namespace ov::bench {

// A home link in the kernel: the calling thread's network namespace (the
// near side) and a new one (the far side), joined through a router
// namespace whose egress each way is shaped to its direction's rate with a
// drop-tail byte FIFO (htb with a bfifo under it), as a home router's
// buffer. Every flow between the sides, the session's datagrams and any
// kernel TCP connection alike, waits in the same queue of its direction.
//
// The kernel here has no delay of its own to give (no netem), so each side
// is joined to the router by a pair of TUN devices and a wire in user space
// (`TunWire`) between them; the near side's wire holds every packet for the
// one-way delay, each way. The shaped queues sit on the router's devices,
// where packets are forwarded, not on the senders' own, so a local sender
// gets no early word of a full queue (a TCP sender's own queue limit and a
// refused send) and fills it as it would a real router's.
class SharedBottleneck {
public:
    struct Direction {
        std::uint64_t rate_bps;
        std::size_t queue_bytes;
    };
    struct Shape {
        Direction near_to_far;
        // None: as `near_to_far`.
        std::optional<Direction> far_to_near;
        std::chrono::microseconds one_way;
    };

    // Throws std::runtime_error when a namespace, device or queue cannot be made.
    explicit SharedBottleneck(const Shape& shape);

    // The near side's address, in the calling thread's namespace.
    static const asio::ip::address_v4 near_address;
    // The far side's address, in `far_side()`.
    static const asio::ip::address_v4 far_address;

    const NetNamespace& near_side() const { return near_; }
    const NetNamespace& far_side() const { return far_; }

    // A lasting change of the path (a route change): applies to the packets
    // that enter the link from now on.
    void set_one_way_delay(std::chrono::microseconds one_way);

private:
    NetNamespace near_;
    NetNamespace router_;
    NetNamespace far_;
    TunWire near_wire_;  // near side to router, with the delay
    TunWire far_wire_;   // router to far side
};

}  // namespace ov::bench
