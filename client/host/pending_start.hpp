#pragma once

#include <asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "client/host/registration.hpp"
#include "client/lib/records.hpp"
#include "client/lib/task_handle.hpp"
#include "proto/base/result.hpp"

namespace ov::client {

// A host's start while its registration runs on the engine runtime. The
// host's stop may end it at any moment: the thread waiting for it is let go
// at once, and the registration is aborted where it waits, so that what it
// made so far closes as its frame unwinds.
class PendingStart {
public:
    // Starts the registration (`register_host` with these arguments).
    PendingStart(ServerInfo server, std::string device_token, std::chrono::milliseconds limit);

    PendingStart(const PendingStart&) = delete;
    PendingStart& operator=(const PendingStart&) = delete;

    // Blocks the calling thread until the registration has ended; none when
    // the start was stopped first.
    std::optional<Result<Registration>> wait();

    // Ends the start. Any thread; nothing once the registration has ended.
    void stop();

private:
    // Where the registration leaves its result.
    struct Outcome;

    static asio::awaitable<void> register_into(std::shared_ptr<Outcome> outcome, ServerInfo server,
                                               std::string device_token, std::chrono::milliseconds limit);

    std::shared_ptr<Outcome> outcome_;
    TaskHandle task_;
};

}  // namespace ov::client
