#pragma once

#include <asio/awaitable.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <optional>
#include <utility>
#include <variant>

namespace ov::client {

// Runs `operation` for at most `limit`: its result, or none when the limit
// ran out first, in which case the operation is cancelled.
template <class T>
asio::awaitable<std::optional<T>> within_limit(std::chrono::steady_clock::duration limit,
                                               asio::awaitable<T> operation) {
    using namespace asio::experimental::awaitable_operators;
    // Wrapped so that results without a default value can race.
    auto wrapped = [](asio::awaitable<T> inner) -> asio::awaitable<std::optional<T>> {
        co_return std::optional<T>(co_await std::move(inner));
    };
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    auto raced = co_await (wrapped(std::move(operation)) ||
                           timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable)));
    if (raced.index() != 0) co_return std::nullopt;
    co_return std::move(std::get<0>(raced));
}

}  // namespace ov::client
