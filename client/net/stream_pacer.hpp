#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace ov::client {

// Lets a connection's stream data out at a given rate, in bursts of at most
// a few packets or a few milliseconds of the rate. Not safe to use from two
// threads at once.
class StreamPacer {
public:
    using Duration = std::chrono::nanoseconds;

    static constexpr std::uint64_t min_burst_bytes = 3000;
    static constexpr Duration burst_time = std::chrono::milliseconds(5);

    // The bytes of stream data that may go out at `now` at `bytes_per_second`;
    // unbounded without a rate.
    std::uint64_t room(Duration now, std::optional<std::uint64_t> bytes_per_second);
    // `bytes` of stream data went out.
    void spend(std::uint64_t bytes);
    // When `bytes` more may go out at the rate last given.
    Duration ready_at(std::uint64_t bytes) const;

private:
    std::uint64_t burst() const;

    std::optional<std::uint64_t> rate_;
    Duration last_{0};
    double credit_ = 0;  // bytes; below zero after a packet larger than the room left
};

}  // namespace ov::client
