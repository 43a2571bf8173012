#include "client/lib/freed_memory.hpp"

#include <malloc.h>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <chrono>

#include "client/lib/runtime.hpp"

namespace ov::client {
namespace {

// Long enough for what ended to drop its buffers (a closed connection
// lingers a few probe timeouts), short enough to be the burst's own.
constexpr auto settle_moment = std::chrono::seconds(1);

std::atomic<bool> return_pending{false};

asio::awaitable<void> return_after_settling() {
    asio::steady_timer timer(co_await asio::this_coro::executor, settle_moment);
    co_await timer.async_wait(asio::use_awaitable);
    return_pending.store(false);
    // Walks every arena, so off the workers.
    co_await Runtime::get().run_blocking([] { return malloc_trim(0); });
}

}  // namespace

void return_freed_memory_soon() {
    if (return_pending.exchange(true)) return;
    Runtime::get().spawn("return freed memory", return_after_settling());
}

}  // namespace ov::client
