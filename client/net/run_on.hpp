#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/dispatch.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <memory>
#include <optional>
#include <utility>

namespace ov::client {

// Runs `task` on `executor` (a connection's strand) and resumes the caller
// on its own executor with the result. Results need no default constructor.
//
// A cancellation of the caller reaches `task` through `executor`: Asio's
// co_spawn would run it on the caller's thread, beside the task's own steps
// on the other strand (its check of the cancellation state, the handlers
// of the operation it waits for).
template <class T>
asio::awaitable<T> run_on(asio::any_io_executor executor, asio::awaitable<T> task) {
    auto wrapped = [](asio::awaitable<T> inner) -> asio::awaitable<std::optional<T>> {
        co_return co_await std::move(inner);
    };
    auto relay = std::make_shared<asio::cancellation_signal>();
    const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
    asio::cancellation_slot caller = state.slot();
    if (caller.is_connected()) {
        // Cleared by the caller's frame once the task's result is in.
        caller.assign([executor, relay](asio::cancellation_type type) {
            asio::dispatch(executor, [relay, type] { relay->emit(type); });
        });
    }
    auto result = co_await asio::co_spawn(executor, wrapped(std::move(task)),
                                          asio::bind_cancellation_slot(relay->slot(), asio::use_awaitable));
    co_return std::move(*result);
}

}  // namespace ov::client
