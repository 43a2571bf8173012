#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "client/viewer/lane_writes.hpp"
#include "client/viewer/ping_log.hpp"

// How a transfer that waits on the host is judged stalled: by its own bytes
// and by the host's answers, never by messages queued behind other data.
namespace ov::client::viewer::transfer_watch {

using Clock = std::chrono::steady_clock;

// How often a worker waiting on the host looks at its transfer again.
Clock::duration look_period(Clock::duration limit);

// Whether the host has owed the transfer an answer for `limit` at `now`. The
// host answers what the viewer sends in order, on its one stream: the echo of
// a ping written at or after the transfer's last step (the viewer's last
// message of it, or the last of it that came from the host) came with nothing
// of the transfer before it. The limit runs from that echo.
bool answer_overdue(const PingLog& pings, Clock::time_point last_step, Clock::duration limit,
                    Clock::time_point now);

// An upload waiting on the host. While some of its bytes are on their way
// (being written, or waiting in the transport) it has stalled only once the
// transport has delivered nothing up to them for the limit; while its next
// message waits for the writer, it has not; once all of it is delivered, the
// host owes it an answer.
class UploadWatch {
public:
    UploadWatch(std::shared_ptr<const PingLog> pings, std::shared_ptr<const LaneWrites> lane,
                Clock::duration limit, Clock::time_point now);

    // The host answered about the file at `now`.
    void answered(Clock::time_point now) { answered_at_ = now; }

    // Whether the upload has stalled at `now`; looks at the transport.
    bool stalled(Clock::time_point now);

private:
    // What the transport has delivered: bytes acknowledged, or without a
    // transport, writes finished.
    std::uint64_t delivered(const LaneWrites::State& state) const;

    std::shared_ptr<const PingLog> pings_;
    std::shared_ptr<const LaneWrites> lane_;
    Clock::duration limit_;
    Clock::time_point answered_at_;
    std::uint64_t delivered_;
    Clock::time_point moved_at_;
};

}  // namespace ov::client::viewer::transfer_watch
