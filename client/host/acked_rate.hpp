#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace ov::client {

// How fast the viewer acknowledges the session's stream: what reaches it
// over its whole path, the slow leg of a relayed one included. Measured
// over the last `span` from the looks given to it. For one user.
class AckedRate {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr Clock::duration span = std::chrono::seconds(1);
    // Looks closer together than this keep one sample.
    static constexpr Clock::duration sample_gap = std::chrono::milliseconds(50);

    // By `now` the viewer has acknowledged `acked` bytes of the stream in all.
    void look(Clock::time_point now, std::uint64_t acked);

    // Bytes a second over the last span; none until the looks cover half of it.
    std::optional<std::uint64_t> bytes_per_second() const;

private:
    struct Sample {
        Clock::time_point at;
        std::uint64_t acked;
    };
    std::deque<Sample> samples_;  // oldest first; the first may be older than the span
};

}  // namespace ov::client
