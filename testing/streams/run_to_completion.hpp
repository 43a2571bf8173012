#pragma once

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <exception>
#include <optional>
#include <utility>

namespace ov::testing {

// Runs `task` on a private context on the calling thread until it and
// everything it started are done, and returns its result. An exception that
// ends the task is rethrown here. Works for results without a default value.
template <class T>
T run_to_completion(asio::awaitable<T> task) {
    asio::io_context io;
    std::optional<T> result;
    asio::co_spawn(
        io,
        [](asio::awaitable<T> task, std::optional<T>* out) -> asio::awaitable<void> {
            out->emplace(co_await std::move(task));
        }(std::move(task), &result),
        [](std::exception_ptr failure) {
            if (failure) std::rethrow_exception(failure);
        });
    io.run();
    return std::move(*result);
}

}  // namespace ov::testing
