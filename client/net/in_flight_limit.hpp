#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace ov::client {

// How many bytes a connection lets be in flight on a path: what the path
// has lately delivered in a second, times twice its shortest round trip and
// a little headroom. The congestion controller paces by its own estimates
// of rate and round trip, which a slow link's queue inflates: when the
// other direction fills its queue the acknowledgements come late and in
// bursts, the controller takes them for a longer and faster path, and what
// it lets out overflows the bottleneck, where a sender that fits the link
// loses nothing. Held to this limit, each direction's queue keeps less than
// a round trip and the headroom of data, whatever the controller believes,
// and the link still runs full both ways; where the controller's estimates
// hold, the limit is above what it lets out anyway. The rate is the peer's
// acknowledgements of our stream data counted over spans of time, so that
// a burst of them is not taken for a fast path. Until a rate is known, as
// while the connection starts, the controller alone bounds what goes out.
// Not safe to use from two threads at once.
class InFlightLimit {
public:
    using Duration = std::chrono::nanoseconds;

    // Never less: a few packets, so that a path whose rate was measured
    // while the peer read slowly can show a higher one.
    static constexpr std::uint64_t floor_bytes = 16 * 1024;
    // Time the limit covers beyond two round trips: queueing it allows.
    static constexpr Duration headroom = std::chrono::milliseconds(100);
    // The span over which acknowledged bytes make one rate.
    static constexpr Duration span = std::chrono::milliseconds(250);
    // How long a rate counts once newer ones are measured; while nothing
    // new is measured the last ones hold.
    static constexpr Duration rate_window = std::chrono::seconds(2);

    // At `now` the peer has acknowledged `delivered` bytes of our stream
    // data in all, and data waits to be sent or not. A rate measured while
    // nothing waited at some point shows what was sent, not what the path
    // carries: it counts only if it raises a known rate.
    void note_delivered(Duration now, std::uint64_t delivered, bool data_waiting);

    // The limit for a path whose shortest round trip so far is `min_rtt`;
    // none while the rate or the round trip is not known.
    std::optional<std::uint64_t> bytes(std::optional<Duration> min_rtt) const;

private:
    struct Span {
        Duration from;
        std::uint64_t delivered;  // at `from`
        bool data_waited;         // at every look since `from`
    };
    struct Rate {
        Duration at;
        std::uint64_t bytes_per_second;
    };

    std::uint64_t estimate() const;

    std::optional<Span> span_;
    std::deque<Rate> rates_;  // oldest first; at most rate_window / span + 1
};

}  // namespace ov::client
