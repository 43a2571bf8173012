#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace ov::testing {

// What one direction of an emulated link does to the datagrams it carries.
// Every default leaves that aspect perfect, so `Impairment{}` is a plain wire.
struct Impairment {
    // Fixed one-way delay, and a random extra of up to `jitter` on top of it
    // (drawn evenly; jitter alone never reorders datagrams).
    std::chrono::microseconds delay{0};
    std::chrono::microseconds jitter{0};
    // Chance that a datagram is lost, each one on its own.
    double loss = 0;
    // Bursts of loss (a two-state Gilbert model): each datagram in the good
    // state starts a burst with `burst_start`; inside a burst every datagram
    // is lost and each one ends it with `burst_end`, so a burst loses
    // 1 + 1 / burst_end datagrams on average.
    double burst_start = 0;
    double burst_end = 1;
    // Chance that a datagram is held back by `reorder_gap` more, letting
    // those behind it overtake it.
    double reorder = 0;
    std::chrono::microseconds reorder_gap{std::chrono::milliseconds(5)};
    // Chance that a datagram is delivered twice.
    double duplicate = 0;
    // Link rate in bits per second (0: no limit) and the bytes that may wait
    // for the link; a datagram that finds the queue full is dropped.
    std::uint64_t rate_bps = 0;
    std::size_t queue_bytes = 256 * 1024;
    // How many bulk transfers of other programs share the rate limit's queue
    // (see `CompetingFlow`); they start with the first datagram offered after
    // they are switched on and end when switched off. Ignored without a rate
    // limit.
    unsigned competing_flows = 0;
};

}  // namespace ov::testing
