#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace ov::proto {
struct SendProgress;
}

namespace ov::client::files {

// Flow control for file data being sent: how many bytes may be handed to the
// connection and not yet acknowledged. It grows while acknowledgements come
// back nearly as fast as the fastest round trip seen, and halves (at most
// once per round trip) when they have come back much later for a whole round
// trip. A lone late acknowledgement leaves it alone: a lost packet being sent
// again holds back everything behind it for about a round trip, and reading
// that as a queue would halve the window at every loss.
//
// Where the connection tells how much of what it was given still waits to go
// on the wire, that decides instead of the delay: while next to nothing waits
// there, no data of ours queues in front of what comes next, however late the
// acknowledgements are (on a lossy link, resent packets keep them late most of
// the time), so the window grows rather than leaving the link idle.
class Window {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::uint64_t initial_size = 524288;
    static constexpr std::uint64_t growth_step = 65536;
    static constexpr std::uint64_t max_size = 4194304;
    static constexpr std::uint64_t halving_floor = 262144;
    static constexpr Clock::duration growth_margin = std::chrono::milliseconds(20);
    static constexpr Clock::duration halving_margin = std::chrono::milliseconds(60);
    // At most this much waiting in the connection counts as nothing queued:
    // two chunks, which hold what comes behind them up only for a moment.
    static constexpr std::uint64_t transport_low_water = 131072;

    // Records a data chunk handed to the connection: `end_offset` is the
    // total of bytes handed over with it, never less than before.
    void sent(std::uint64_t end_offset, Clock::time_point at);

    // Takes an acknowledgement that the receiver holds the bytes up to
    // `offset`. One below the acknowledged or above the sent offset is refused
    // (false) and changes nothing. `waiting_in_transport`: bytes the
    // connection holds not yet sent once, when it tells.
    bool acked(std::uint64_t offset, Clock::time_point now,
               std::optional<std::uint64_t> waiting_in_transport = std::nullopt);

    // Starts the next file of a transfer that keeps one window for several
    // files: offsets count from 0 again; the size and round-trip history stay.
    void start_file();

    std::uint64_t size() const { return size_; }
    std::uint64_t sent_offset() const { return sent_offset_; }
    std::uint64_t acked_offset() const { return acked_offset_; }

    // Whether the next chunk may be handed over. A chunk that starts below
    // the bound goes whole, so up to one chunk more than `size` can be out.
    bool may_send() const { return sent_offset_ - acked_offset_ < size_; }

private:
    struct InFlight {
        std::uint64_t end_offset;
        Clock::time_point sent_at;
    };

    void adapt(Clock::duration sample, Clock::time_point now,
               std::optional<std::uint64_t> waiting_in_transport);
    void grow();

    std::deque<InFlight> outstanding_;
    std::optional<Clock::duration> min_rtt_;
    std::optional<Clock::time_point> last_cut_;
    // The first of the acknowledgements that have all come back late.
    std::optional<Clock::time_point> late_since_;
    std::uint64_t size_ = initial_size;
    std::uint64_t sent_offset_ = 0;
    std::uint64_t acked_offset_ = 0;
};

// Bytes written to `transport` and not yet sent once; nothing without one.
std::optional<std::uint64_t> waiting_in(const proto::SendProgress* transport);

}  // namespace ov::client::files
