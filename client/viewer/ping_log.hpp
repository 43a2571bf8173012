#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace ov::client::viewer {

// The pings the viewer has written to the session's stream and the echoes
// the host has sent back. The host reads the viewer's stream in order and
// answers on its own stream in order, so an echo tells that the host has read
// everything the viewer wrote before that ping, and that what it answered
// before the echo has arrived. An echo answers the pings before its own as
// well: the host drops an echo that finds its queue full, and answers the
// first ping, the file probe, otherwise. Safe to use from any thread.
class PingLog {
public:
    using Clock = std::chrono::steady_clock;

    struct Ping {
        std::uint64_t time_us;     // the stamp it carries
        std::uint64_t end_offset;  // where its bytes end in the viewer's stream
        // When the writer took it up, finding nothing queued before it:
        // whatever was queued by then went before it.
        Clock::time_point written_at;
        std::optional<Clock::time_point> echoed_at;  // or answered by a later echo
    };

    // Pings kept: the newest, a minute's worth at one a second.
    static constexpr std::size_t capacity = 64;

    void written(std::uint64_t time_us, std::uint64_t end_offset, Clock::time_point now);
    // An echo of a ping this log does not hold (forgotten, or never written) is ignored.
    void echoed(std::uint64_t time_us, Clock::time_point now);

    // When the first echo arrived of a ping written at or after `since`.
    std::optional<Clock::time_point> answered_after(Clock::time_point since) const;
    // The first ping written at or after `since`.
    std::optional<Ping> first_written_since(Clock::time_point since) const;
    // The oldest ping written (at or after `since`) and not yet echoed.
    std::optional<Ping> oldest_unanswered(Clock::time_point since = {}) const;

private:
    mutable std::mutex mutex_;
    std::deque<Ping> pings_;  // guarded by mutex_; oldest first
};

}  // namespace ov::client::viewer
