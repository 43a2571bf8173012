#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "proto/messages/signalling.hpp"

namespace ov::testing {

// A client connection of the local signalling server, numbered from 1.
using ClientId = std::uint64_t;

// One message the server received.
struct Received {
    ClientId client = 0;
    // The client's remote ID once it registered as a host; empty otherwise.
    std::string remote_id;
    proto::ClientToServer message;
};

// Everything the server received, in arrival order. Any thread may read it;
// the waits let a test block until the message it expects has come, without
// polling.
class MessageLog {
public:
    using Match = std::function<bool(const Received&)>;

    void record(Received received);

    std::vector<Received> all() const;

    // The first `count` received messages that satisfy `match`, counting
    // those already there; none when they have not all come within `timeout`.
    std::optional<std::vector<Received>> wait_count(const Match& match, std::size_t count,
                                                    std::chrono::milliseconds timeout) const;

    // The first received message that satisfies `match`.
    std::optional<Received> wait_for(const Match& match, std::chrono::milliseconds timeout) const;

    // The first received message of variant T (matching `match` if given).
    template <class T>
    std::optional<T> wait_for_message(std::chrono::milliseconds timeout,
                                      std::function<bool(const T&)> match = nullptr) const {
        auto found = wait_for(
            [&](const Received& r) {
                const T* message = std::get_if<T>(&r.message);
                return message != nullptr && (!match || match(*message));
            },
            timeout);
        if (!found) return std::nullopt;
        return std::get<T>(std::move(found->message));
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<Received> received_;
};

}  // namespace ov::testing
