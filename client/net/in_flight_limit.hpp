#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace ov::client {

// The sending rule of a connection towards a peer not on this machine: how
// many bytes of stream data may be in flight and how fast they go out. The
// congestion controller bounds both too; this rule holds where the
// controller's own estimates do not.
//
// Why the controller alone is not enough: on a slow link whose other
// direction is busy, the acknowledgements wait behind that direction's data
// and come late and in bursts; the controller takes them for a longer and
// faster path, and what it lets out overflows the bottleneck. So:
// - What is in flight is held to what the path has lately delivered in a
//   second, times twice its recent shortest round trip and a little headroom.
//   Held to it, each direction's queue keeps less than a round trip and the
//   headroom of data, and the link still runs full both ways; where the
//   controller's estimates hold, the limit is above what it lets out anyway.
// - Where the limit binds, stream data is also paced at half again that
//   rate. The controller, held below its window, counts the sender as
//   application-limited and keeps its start-up pace, which would let out
//   what the limit frees in one burst at the line's rate: into a small
//   router queue (a few tens of kilobytes) such a burst does not fit.
//   Pacing above the delivered rate never lowers what is measured.
// - The rate is the peer's acknowledgements of our stream data counted over
//   spans of time, so that a burst of them is not taken for a fast path; the
//   highest of the window counts. While the peer sends us more than a
//   little, its acknowledgements wait behind its data and come in bursts
//   further apart, so a span then lasts longer. A rate measured while
//   nothing waited at some point shows what was let out, not what the path
//   carries: it counts only if it raises the estimate. So does one measured
//   while the limit held data back and the peer sent: our acknowledgements
//   waited behind its data, and a lower rate would lower the limit, which
//   lowers the rate, until nothing moves. Held back while the peer is quiet,
//   the path delivers either more than the estimate (it had room) or what it
//   carries (it queued the rest): that rate counts, so the estimate follows
//   a path that got slower, or another program that takes its share. A span
//   in which a packet was lost shows less: stream data is acknowledged in
//   order, and what was sent after that packet counts only once its resend
//   arrives. It counts all the same, as the sender's answer to a queue that
//   overflowed: the limit falls until the resend's acknowledgement brings
//   the rest.
// - The round trip is the shortest of the last seconds, not of the
//   connection's life: a longer path, or another program's queue that stays,
//   raises it within that window, so the limit follows the path's share
//   instead of starving it. Our own queue towards the peer does not, as the
//   controller empties it to measure the path at least that often. Nor does
//   the peer's queue towards us: a round trip measured while the peer sent
//   us more than a little takes in the time our acknowledgements waited
//   behind its data, and counts only if it is shorter than the known one. On
//   a link busy both ways each side's limit would otherwise raise the
//   other's, until the queues overflow.
// Until both are known, as while the connection starts, the controller alone
// bounds what goes out. Not safe to use from two threads at once.
class InFlightLimit {
public:
    using Duration = std::chrono::nanoseconds;

    // Never less: a few packets, so that a path whose rate was measured
    // while the peer read slowly can show a higher one.
    static constexpr std::uint64_t floor_bytes = 16 * 1024;
    // Time the limit covers beyond two round trips: queueing it allows. When
    // another program's queue comes, the round trip the limit knows is from
    // before it until the window passes; with less headroom the session then
    // keeps too little in flight to hold its share of the link.
    static constexpr Duration headroom = std::chrono::milliseconds(100);
    // The span over which acknowledged bytes make one rate, and round-trip
    // samples one shortest.
    static constexpr Duration span = std::chrono::milliseconds(250);
    // The span over which acknowledged bytes make one rate while the peer
    // sends more than a little.
    static constexpr Duration busy_peer_span = std::chrono::seconds(1);
    // How long a rate counts once newer ones are measured; while nothing
    // new is measured the last ones hold.
    static constexpr Duration rate_window = std::chrono::seconds(2);
    // How long the shortest round trip counts: longer than the controller
    // goes without emptying its queue to measure the path.
    static constexpr Duration round_trip_window = std::chrono::seconds(10);
    // How much faster than the rate stream data may go out where the limit
    // binds: enough to find a higher rate within seconds, little enough that
    // no burst overflows a small router queue before the limit holds.
    static constexpr double pacing_gain = 1.5;
    // The peer sends next to nothing when, in a span, it sent us at most this
    // share of what we delivered, or at most `quiet_bytes`.
    static constexpr std::uint64_t quiet_share = 4;
    static constexpr std::uint64_t quiet_bytes = 4096;

    // At `now` the peer has acknowledged `delivered` bytes of our stream
    // data in all, we have received `received` bytes of its stream data in
    // all, and data waits to be sent or not.
    void note_delivered(Duration now, std::uint64_t delivered, std::uint64_t received, bool data_waiting);
    // Since the last `note_delivered`, this limit held back data waiting to
    // be sent.
    void note_held();
    // The latest round trip measured, at `now`.
    void note_round_trip(Duration now, Duration sample);

    // The limit now; none while the rate or the round trip is not known.
    std::optional<std::uint64_t> bytes() const;
    // The pace of stream data where the limit binds, in bytes a second; none
    // while the rate is not known.
    std::optional<std::uint64_t> bytes_per_second() const;

private:
    struct Span {
        Duration from;
        std::uint64_t delivered;  // at `from`
        std::uint64_t received;   // at `from`
        bool data_waited;         // at every look since `from`
        bool held = false;        // by this limit, at some look since `from`
    };
    struct Rate {
        Duration at;
        std::uint64_t bytes_per_second;
    };
    struct RoundTrip {
        Duration span_start;
        Duration shortest;  // of the samples in that span that count
    };

    std::uint64_t estimate() const;
    Duration shortest_round_trip() const;

    std::optional<Span> span_;
    bool peer_quiet_ = true;             // the peer sent us next to nothing in the last span
    std::deque<Rate> rates_;             // oldest first; at most rate_window / span + 1
    std::deque<RoundTrip> round_trips_;  // oldest first; at most round_trip_window / span + 1
};

}  // namespace ov::client
