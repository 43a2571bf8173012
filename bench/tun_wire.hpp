#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "client/wake/unique_fd.hpp"

namespace ov::bench {

// Makes the TUN device `name` (layer 3, no packet information) in the
// calling thread's network namespace; it goes when the descriptor closes.
// Throws std::runtime_error when refused.
client::UniqueFd open_tun(const std::string& name);

// Joins two TUN devices, maybe in different network namespaces, by a wire in
// user space: what one side's system sends out of its device comes in at the
// other's after that direction's delay, in order. The wire itself has no
// rate limit; it only reads as fast as the devices give.
class TunWire {
public:
    using Delay = std::chrono::microseconds;

    TunWire(client::UniqueFd a, client::UniqueFd b, Delay a_to_b, Delay b_to_a);
    ~TunWire();
    TunWire(const TunWire&) = delete;
    TunWire& operator=(const TunWire&) = delete;

    // Applies to the packets read from now on; those underway keep their times.
    void set_delays(Delay a_to_b, Delay b_to_a);

private:
    void run();

    client::UniqueFd a_;
    client::UniqueFd b_;
    client::UniqueFd wake_;  // eventfd that ends the thread
    std::atomic<Delay::rep> a_to_b_;
    std::atomic<Delay::rep> b_to_a_;
    std::thread thread_;
};

}  // namespace ov::bench
