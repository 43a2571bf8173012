#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace ov::client {

// The sending rule of a connection towards a peer not on this machine: how
// fast its stream data may go out and how much of it may be in flight. The
// congestion controller bounds both too; this rule holds where the
// controller's own estimates do not.
//
// Why the controller alone is not enough: on a slow link whose other
// direction is busy, the acknowledgements wait behind that direction's data
// and come late and in bursts; the controller takes them for a longer and
// faster path, and while this rule holds data back it counts the sender as
// application-limited and keeps its start-up pace, so what it lets out at
// once overflows a small router queue. So:
// - What is in flight is held to the rate the path has lately delivered
//   times twice its round trip and a little headroom: our queue at the
//   bottleneck stays under about a round trip and the headroom.
// - Stream data is paced at half again that rate, never let out in bursts
//   the size of the limit. Pacing above the delivered rate cannot lower
//   what is measured, so a span in which only the pace held data back
//   counts like one in which nothing did, and the rate follows a link that
//   slows within `rate_window`. A span in which the in-flight limit held
//   data back counts only if it raises the rate, so a limit below the
//   path's share never shrinks itself.
// - The rate is the peer's acknowledgements of our stream data counted over
//   spans. Of the spans in which data waited, the second highest of the
//   window counts: one burst of acknowledgements (a repaired loss releasing
//   all behind it, or a queue in front of them emptying) is never taken for
//   a faster path. A span in which nothing waited at some point shows what
//   the path carried at least, and its rate counts when it is the highest:
//   a pause of the acknowledgements while data waited (the round trip
//   growing under another program's queue) does not undo it. Such rates
//   limit what is in flight but pace nothing: a sender of small messages is
//   not held to their rate.
// - The round trip is the shortest of the last seconds, so a longer path, or
//   another program's queue that stays, raises it within `round_trip_window`
//   and the limit follows the path's share. Our own queue towards the peer
//   does not, as the controller empties it to measure the path at least that
//   often. The peer's queue towards us must not either: a round trip measured
//   while the peer sent us more than a little takes in the time our
//   acknowledgements waited behind its data, and counts only if it is
//   shorter than the known one. On a link busy both ways both limits would
//   otherwise raise each other until the queues overflow.
// Until rate and round trip are known, as while the connection starts, the
// controller alone bounds what goes out. Not safe to use from two threads
// at once.
class InFlightLimit {
public:
    using Duration = std::chrono::nanoseconds;

    // Never less in flight: a few packets, so that a path whose rate was
    // measured while the peer read slowly can show a higher one.
    static constexpr std::uint64_t floor_bytes = 16 * 1024;
    // Time the limit covers beyond two round trips: queueing it allows.
    static constexpr Duration headroom = std::chrono::milliseconds(100);
    // The span over which acknowledged bytes make one rate, and round-trip
    // samples one shortest.
    static constexpr Duration span = std::chrono::milliseconds(250);
    // How long a rate counts once newer ones are measured; while nothing
    // new is measured the last ones hold.
    static constexpr Duration rate_window = std::chrono::seconds(2);
    // How long the shortest round trip counts once a newer one is measured.
    static constexpr Duration round_trip_window = std::chrono::seconds(10);
    // Stream data goes out at most this much faster than the path delivers:
    // enough to find a higher rate within seconds and to keep up while
    // losses hold the acknowledgements back, little enough that no burst
    // overflows a small router queue before the in-flight limit holds.
    static constexpr double pacing_gain = 1.5;
    // The peer sends next to nothing when, in a span, it sent us at most this
    // share of what we delivered, or at most `quiet_bytes`.
    static constexpr std::uint64_t quiet_share = 4;
    static constexpr std::uint64_t quiet_bytes = 4096;

    // At `now` the peer has acknowledged `delivered` bytes of our stream
    // data in all, we have received `received` bytes of its stream data in
    // all, and data waits to be sent or not. A rate measured while nothing
    // waited at some point, or while the in-flight limit held data back,
    // shows what was let out, not all the path carries: it counts only if
    // it raises the estimate.
    void note_delivered(Duration now, std::uint64_t delivered, std::uint64_t received, bool data_waiting);
    // Since the last `note_delivered`, the in-flight limit held back data
    // waiting to be sent.
    void note_held();
    // The latest round trip measured, at `now`.
    void note_round_trip(Duration now, Duration sample);

    // The limit in flight now; none while the rate or the round trip is not
    // known.
    std::optional<std::uint64_t> bytes() const;
    // The pace of stream data now, in bytes a second; none while no rate of
    // the window was measured while data waited.
    std::optional<std::uint64_t> bytes_per_second() const;

private:
    struct Span {
        Duration from;
        std::uint64_t delivered;  // at `from`
        std::uint64_t received;   // at `from`
        bool data_waited;         // at every look since `from`
        bool limit_held = false;  // by the in-flight limit, at some look since `from`
    };
    struct Rate {
        Duration at;
        std::uint64_t bytes_per_second;
        bool path_limited;  // measured while data waited and nothing but the pace held it back
    };
    struct RoundTrip {
        Duration span_start;
        Duration shortest;  // of the samples in that span that count
    };

    std::optional<std::uint64_t> estimate() const;
    std::optional<Duration> shortest_round_trip() const;
    // Some rate of the window was measured while data waited.
    bool path_measured() const;

    std::optional<Span> span_;
    bool peer_quiet_ = true;             // the peer sent us next to nothing in the last span
    std::deque<Rate> rates_;             // oldest first; at most rate_window / span + 1
    std::deque<RoundTrip> round_trips_;  // oldest first; at most round_trip_window / span + 1
};

}  // namespace ov::client
