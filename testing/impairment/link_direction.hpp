#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "testing/impairment/competing_flow.hpp"
#include "testing/impairment/impairment.hpp"

namespace ov::testing {

// One direction of an emulated link: decides, from a seed, when each
// datagram offered to it comes out at the far end, if at all. Pure
// bookkeeping on the times it is given, so that a run can be repeated and
// checked without a network.
class LinkDirection {
public:
    using Clock = std::chrono::steady_clock;

    // How each datagram offered so far has fared.
    struct Counts {
        std::uint64_t offered = 0;
        std::uint64_t lost = 0;        // random or burst loss
        std::uint64_t overflowed = 0;  // the rate limit's queue was full
        std::uint64_t reordered = 0;
        std::uint64_t duplicated = 0;
        // The competing flows' packets, which the counts above leave out,
        // and those of them that found the queue full.
        std::uint64_t competing_sent = 0;
        std::uint64_t competing_overflowed = 0;
    };

    LinkDirection(Impairment impairment, std::uint64_t seed);

    // Takes effect for the datagrams offered from now on; those already
    // underway keep their times.
    void set(const Impairment& impairment);
    const Impairment& impairment() const { return impairment_; }
    // The opposite direction's fixed one-way delay, which the competing
    // flows' acknowledgements take; none until set.
    void set_return_delay(std::chrono::microseconds delay) { return_delay_ = delay; }

    // The times at which a datagram of `size` bytes offered at `now` is
    // delivered: none when it is lost, two when it is duplicated.
    std::vector<Clock::time_point> offer(std::size_t size, Clock::time_point now);

    const Counts& counts() const { return counts_; }

private:
    bool chance(double probability);
    bool lost();
    // When the link has finished sending the datagram, or none when its
    // queue has no room for it.
    std::optional<Clock::time_point> serialise(std::size_t size, Clock::time_point now);
    // Brings the competing flows, when switched on, up to `now`.
    void run_competing_flows(Clock::time_point now);

    Impairment impairment_;
    std::mt19937_64 random_;
    bool in_burst_ = false;
    Clock::time_point link_free_{};  // when the rate-limited link is idle again
    Clock::time_point last_in_order_{};
    std::chrono::microseconds return_delay_{0};
    std::vector<CompetingFlow> competing_;
    Counts counts_;
};

}  // namespace ov::testing
