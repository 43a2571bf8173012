#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "client/viewer/host_reads.hpp"
#include "client/viewer/lane_writes.hpp"
#include "client/viewer/owed_time.hpp"
#include "client/viewer/ping_log.hpp"
#include "proto/framing/stream.hpp"

// How a transfer that waits on the host is judged stalled: by its own bytes
// and by the host's answers, never by messages queued behind other data.
namespace ov::client::viewer::transfer_watch {

using Clock = std::chrono::steady_clock;

// How often a worker waiting on the host looks at its transfer again.
Clock::duration look_period(Clock::duration limit);

// Whether the host has owed a transfer its answer for the limit: the answer
// to the transfer's last step (the viewer's last message of it, or the last
// of it that came from the host). The host reads what the viewer sends in
// order, so a ping written after that step tells when it has the step:
// - the ping's echo, on the host's one stream, came with nothing of the
//   transfer before it: the limit runs from the echo;
// - without an echo, from when the host's transport acknowledged the ping,
//   counted as an OwedClock counts, so that a host whose session echoes
//   nothing is judged all the same, and the answer of one that is slow
//   because its link is, still arriving behind its other messages, is
//   waited for.
// For one watcher: not safe to use from two threads at once.
class AnswerWatch {
public:
    // `transport`: the progress of the stream `pings` were written on.
    AnswerWatch(std::shared_ptr<const PingLog> pings, std::shared_ptr<const proto::SendProgress> transport,
                std::shared_ptr<const HostReads> reads, Clock::duration limit, Clock::time_point last_step)
        : pings_(std::move(pings)),
          unechoed_(std::move(transport), std::move(reads)),
          limit_(limit),
          last_step_(last_step) {}

    // The transfer took a step at `at`.
    void stepped(Clock::time_point at) { last_step_ = at; }

    // Whether the answer is overdue at `now`; looks at the transport, so the
    // caller looks often.
    bool overdue(Clock::time_point now);

private:
    std::shared_ptr<const PingLog> pings_;
    UnechoedPing unechoed_;
    Clock::duration limit_;
    Clock::time_point last_step_;
};

// An upload waiting on the host. While some of its bytes are on their way
// (being written, or waiting in the transport) it has stalled only once the
// transport has delivered nothing up to them for the limit; while its next
// message waits for the writer, it has not; once all of it is delivered, the
// host owes it an answer (AnswerWatch). Once its last message is delivered,
// the host saves it, which takes what the host's disk needs: it has stalled
// then only once the host's session has stopped answering, a ping written
// since that its transport holds having waited for its echo for the limit.
class UploadWatch {
public:
    UploadWatch(std::shared_ptr<const PingLog> pings, std::shared_ptr<const LaneWrites> lane,
                std::shared_ptr<const HostReads> reads, Clock::duration limit, Clock::time_point now);

    // The host answered about the file at `now`.
    void answered(Clock::time_point now) { answered_at_ = now; }
    // The file's last message went into the lane at `now`.
    void saving(Clock::time_point now) { saving_since_ = now; }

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
    AnswerWatch answer_;
    UnechoedPing session_;  // while the host saves
    std::optional<Clock::time_point> saving_since_;
};

}  // namespace ov::client::viewer::transfer_watch
