#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "client/viewer/host_reads.hpp"
#include "client/viewer/ping_log.hpp"
#include "proto/framing/stream.hpp"

namespace ov::client::viewer {

// Counts how long the host has owed the viewer something, leaving out the
// time in which what is owed may be on its way: a message of the host still
// arriving may be it, or come right before it, and a reader still handing
// on a message has not read what follows. Time in which whole messages of
// the host come, and time in which nothing of the host arrives while the
// reader waits, counts. Each look counts the time since the one before by
// what changed between them, so the caller looks often (every fraction of
// its limit). For one watcher: not safe to use from two threads at once.
class OwedClock {
public:
    using Clock = std::chrono::steady_clock;

    // `reads`: what the reader has had; none counts all the time.
    explicit OwedClock(std::shared_ptr<const HostReads> reads) : reads_(std::move(reads)) {}

    // Counts from `now`, from nothing.
    void restart(Clock::time_point now);
    // The time counted by `now`.
    Clock::duration look(Clock::time_point now);

private:
    const std::shared_ptr<const HostReads> reads_;
    HostReads::Seen seen_;
    Clock::time_point looked_at_;
    Clock::duration counted_{};
};

// How long a ping that the host's transport holds has waited for its echo,
// counted as an OwedClock counts: the host's session, which echoes each ping
// it reads in its turn, has owed it that long.
class UnechoedPing {
public:
    using Clock = std::chrono::steady_clock;

    // `transport`: the progress of the stream the pings were written on;
    // none (a stream without a transport) never shows a ping held.
    UnechoedPing(std::shared_ptr<const proto::SendProgress> transport, std::shared_ptr<const HostReads> reads)
        : transport_(std::move(transport)), clock_(std::move(reads)) {}

    // How long, at `now`, `ping` has waited for its echo since this watch
    // first saw the transport's acknowledgement of it; nothing for no ping,
    // or one echoed or not yet acknowledged.
    Clock::duration waited(const std::optional<PingLog::Ping>& ping, Clock::time_point now);

private:
    const std::shared_ptr<const proto::SendProgress> transport_;
    std::optional<std::uint64_t> watched_;  // the time of the ping counted for
    OwedClock clock_;
};

}  // namespace ov::client::viewer
