#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <optional>

#include "client/lib/bounded_queue.hpp"
#include "proto/base/result.hpp"

namespace ov::client {

// Keeps one write in flight behind the task that writes, so that the task
// prepares (seals) its next frame while the stream still takes the last
// one. Writes reach the stream in the order they were started, never two at
// a time; a write's failure is given to whoever waits for it next.
class WriteBehind {
public:
    // Writes run as tasks of their own on `executor`.
    explicit WriteBehind(asio::any_io_executor executor) : executor_(std::move(executor)) {}

    // Waits for the write in flight, then runs `write` unless that one
    // failed: behind the caller when `behind`, else before this returns.
    // Gives the first failure of the two (success when none). What `write`
    // refers to must outlive it: wait before letting it go.
    asio::awaitable<Result<void>> write(asio::awaitable<Result<void>> write, bool behind);

    // Waits for the write in flight, if any, and gives its outcome.
    asio::awaitable<Result<void>> wait();

    bool idle() const { return !in_flight_; }

private:
    asio::any_io_executor executor_;
    // Receives the outcome of the write in flight.
    std::optional<QueueReceiver<Result<void>>> in_flight_;
};

}  // namespace ov::client
