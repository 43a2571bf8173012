#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "proto/framing/stream.hpp"

namespace ov::client::viewer {

// What the session's reader has had from the host, for the workers that
// judge a transfer by it: the bytes of the host's stream that have arrived
// (a message still arriving included), the whole messages taken, and
// whether the reader is waiting for the next one or still handing one on.
// Safe from any thread.
class HostReads {
public:
    // `arrivals`: the progress of the host's stream; none for a stream that
    // hands over whole writes, whose bytes are then never seen arriving.
    explicit HostReads(std::shared_ptr<const proto::RecvProgress> arrivals)
        : arrivals_(std::move(arrivals)) {}

    // The reader waits for the host's next message.
    void reading() { reading_.store(true); }
    // The reader has taken a whole message, which it now hands on.
    void took() {
        reading_.store(false);
        taken_.fetch_add(1);
    }

    struct Seen {
        std::uint64_t arrived = 0;  // bytes of the host's stream
        std::uint64_t taken = 0;    // whole messages
        bool reading = false;
    };
    Seen seen() const;

private:
    const std::shared_ptr<const proto::RecvProgress> arrivals_;
    std::atomic<std::uint64_t> taken_{0};
    std::atomic<bool> reading_{false};
};

}  // namespace ov::client::viewer
