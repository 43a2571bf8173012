#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>

#include <optional>
#include <utility>

namespace ov::client {

// Runs `task` on `executor` (a connection's strand) and resumes the caller
// on its own executor with the result. Results need no default constructor.
template <class T>
asio::awaitable<T> run_on(asio::any_io_executor executor, asio::awaitable<T> task) {
    auto wrapped = [](asio::awaitable<T> inner) -> asio::awaitable<std::optional<T>> {
        co_return co_await std::move(inner);
    };
    auto result = co_await asio::co_spawn(executor, wrapped(std::move(task)), asio::use_awaitable);
    co_return std::move(*result);
}

}  // namespace ov::client
