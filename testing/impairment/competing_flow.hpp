#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>

namespace ov::testing {

// Another program's bulk transfer through one direction of an emulated
// link, as a kernel TCP sender with CUBIC makes it: its packets wait in the
// same byte queue as everything else on that direction, each is
// acknowledged once it has left the link and crossed both directions' fixed
// delays (its acknowledgements wait in no queue), and its window grows in
// slow start until a packet of it finds the queue full, then follows
// CUBIC's curve and shrinks to 0.7 of itself at each loss, once a round
// trip. So it keeps a deep queue mostly full, leaving others what its backing
// off frees. Left out: CUBIC's Reno-friendly region and HyStart (both matter
// on short round trips with shallow queues, not here) and retransmission:
// every packet is new data. Pure bookkeeping on the times it is given.
class CompetingFlow {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t packet_bytes = 1500;
    static constexpr double initial_window = 10;  // packets

    // What became of a packet offered to the link's queue: whether it found
    // room, and when it has left the link or, when it found no room, when
    // what it found in the queue has left.
    struct Queued {
        bool fitted;
        Clock::time_point leaves;
    };
    // Offers one packet to the queue at the given time.
    using Queue = std::function<Queued(Clock::time_point)>;

    // Sends its initial window through `queue` at `start`. `path_delay` is
    // the one-way delays of both directions together.
    CompetingFlow(Clock::time_point start, Clock::duration path_delay, const Queue& queue);

    // Takes every acknowledgement and loss due by `now`, in order, sending
    // after each what its window then allows.
    void run_until(Clock::time_point now, Clock::duration path_delay, const Queue& queue);

private:
    struct Packet {
        Clock::time_point sent;
        // When the sender learns its fate: its acknowledgement, or, for one
        // the queue had no room for, the acknowledgements of those after it.
        Clock::time_point known;
        bool lost;
    };

    void send(Clock::time_point now, Clock::duration path_delay, const Queue& queue);
    void grow(Clock::time_point now);
    void back_off(const Packet& lost);

    double window_ = initial_window;  // packets
    double slow_start_threshold_ = 1e9;
    double last_max_ = 0;  // the window at the last loss
    // The current CUBIC curve: where it starts, when it reaches its
    // plateau, and the window there.
    struct Curve {
        Clock::time_point start;
        double time_to_plateau;  // seconds
        double plateau;          // packets
    };
    std::optional<Curve> curve_;
    std::optional<Clock::time_point> backed_off_at_;
    std::deque<Packet> in_flight_;  // in the order sent
};

}  // namespace ov::testing
