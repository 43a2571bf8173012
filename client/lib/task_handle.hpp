#pragma once

#include <asio/awaitable.hpp>

#include <memory>
#include <string>

namespace ov::client {

// The handle of an engine task that its owner may abort. The task runs on a
// strand of its own on the engine runtime; `abort` stops it at its next
// suspension point, where its frame unwinds and releases what it holds.
// Dropping the handle leaves the task running.
class TaskHandle {
public:
    TaskHandle() = default;

    // Starts `task`. A task that ends by an exception other than its abort is
    // logged with `name`: no engine task ends silently.
    static TaskHandle spawn(std::string name, asio::awaitable<void> task);

    // Asks the task to stop; does nothing when it has already ended or the
    // handle is empty. Callable from any thread.
    void abort() const;

private:
    struct State;
    explicit TaskHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::shared_ptr<State> state_;
};

}  // namespace ov::client
