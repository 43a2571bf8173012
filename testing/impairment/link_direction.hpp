#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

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
    };

    LinkDirection(Impairment impairment, std::uint64_t seed);

    // Takes effect for the datagrams offered from now on; those already
    // underway keep their times.
    void set(const Impairment& impairment);
    const Impairment& impairment() const { return impairment_; }

    // The times at which a datagram of `size` bytes offered at `now` is
    // delivered: none when it is lost, two when it is duplicated.
    std::vector<Clock::time_point> offer(std::size_t size, Clock::time_point now);

    const Counts& counts() const { return counts_; }

private:
    bool chance(double probability);
    bool lost();
    // When the link has finished sending the datagram, or none when its
    // queue has no room for it.
    bool serialise(std::size_t size, Clock::time_point now, Clock::time_point& sent);

    Impairment impairment_;
    std::mt19937_64 random_;
    bool in_burst_ = false;
    Clock::time_point link_free_{};  // when the rate-limited link is idle again
    Clock::time_point last_in_order_{};
    Counts counts_;
};

}  // namespace ov::testing
