#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace ov::client {

// How many bytes a connection lets be in flight on a path: what the path
// has lately delivered in a second, times twice its recent shortest round
// trip and a little headroom. The congestion controller paces by its own
// estimates of rate and round trip, which a slow link's queue inflates:
// when the other direction fills its queue the acknowledgements come late
// and in bursts, the controller takes them for a longer and faster path,
// and what it lets out overflows the bottleneck, where a sender that fits
// the link loses nothing. Held to this limit, each direction's queue keeps
// less than a round trip and the headroom of data, whatever the controller
// believes, and the link still runs full both ways; where the controller's
// estimates hold, the limit is above what it lets out anyway.
//
// The rate is the peer's acknowledgements of our stream data counted over
// spans of time, so that a burst of them is not taken for a fast path. The
// round trip is the shortest of the last seconds, not of the connection's
// life: a longer path, or another program's queue on the same link, raises
// it within that window, so the limit follows the path's share instead of
// starving it; our own queue does not, as the controller empties it from
// time to time to measure the path again. Until both are known, as while
// the connection starts, the controller alone bounds what goes out.
// Not safe to use from two threads at once.
class InFlightLimit {
public:
    using Duration = std::chrono::nanoseconds;

    // Never less: a few packets, so that a path whose rate was measured
    // while the peer read slowly can show a higher one.
    static constexpr std::uint64_t floor_bytes = 16 * 1024;
    // Time the limit covers beyond two round trips: queueing it allows.
    static constexpr Duration headroom = std::chrono::milliseconds(100);
    // The span over which acknowledged bytes make one rate, and round-trip
    // samples one shortest.
    static constexpr Duration span = std::chrono::milliseconds(250);
    // How long a rate counts once newer ones are measured; while nothing
    // new is measured the last ones hold.
    static constexpr Duration rate_window = std::chrono::seconds(2);
    // How long the shortest round trip counts: longer than the controller
    // goes without emptying its queue to measure the path.
    static constexpr Duration round_trip_window = std::chrono::seconds(10);

    // At `now` the peer has acknowledged `delivered` bytes of our stream
    // data in all, and data waits to be sent or not. A rate measured while
    // nothing waited at some point, or while this limit held data back,
    // shows what was let out, not what the path carries: it counts only if
    // it raises a known rate.
    void note_delivered(Duration now, std::uint64_t delivered, bool data_waiting);
    // Since the last `note_delivered`, this limit held back data waiting to
    // be sent.
    void note_held();
    // The latest round trip measured, at `now`.
    void note_round_trip(Duration now, Duration sample);

    // The limit now; none while the rate or the round trip is not known.
    std::optional<std::uint64_t> bytes() const;

private:
    struct Span {
        Duration from;
        std::uint64_t delivered;  // at `from`
        bool data_waited;         // at every look since `from`
        bool held = false;        // by this limit, at some look since `from`
    };
    struct Rate {
        Duration at;
        std::uint64_t bytes_per_second;
    };
    struct RoundTrip {
        Duration span_start;
        Duration shortest;  // of the samples in that span
    };

    std::uint64_t estimate() const;
    Duration shortest_round_trip() const;

    std::optional<Span> span_;
    std::deque<Rate> rates_;             // oldest first; at most rate_window / span + 1
    std::deque<RoundTrip> round_trips_;  // oldest first; at most round_trip_window / span + 1
};

}  // namespace ov::client
