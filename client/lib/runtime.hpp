#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/use_future.hpp>

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <future>
#include <latch>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "client/net/run_on.hpp"
#include "proto/base/result.hpp"

namespace ov::client {

// The failure that explains `failure`. A race (`||`) all of whose branches
// failed ends with asio's `multiple_exceptions`, whose text says nothing:
// the failure of the branch that ended first stands for it, itself unwrapped
// when that branch was a race too.
std::exception_ptr first_failure(std::exception_ptr failure);

// Logs "engine task failed" with the task's name and what the first failure
// in `failure` holds.
void log_task_failure(const std::string& name, const std::exception_ptr& failure);

// The process-wide engine runtime: two workers named "orvane-core" running
// every engine task, plus a pool (same thread name) for blocking work.
// Built on first use and never destroyed; it stops as the process exits,
// before exit destroys what engine work uses.
class Runtime {
public:
    static constexpr int worker_threads = 2;
    static constexpr int blocking_threads = 4;
    static constexpr const char* thread_name = "orvane-core";

    // The runtime; the first call builds it (any thread, exactly once).
    static Runtime& get();

    asio::any_io_executor executor() { return workers_.get_executor(); }
    asio::io_context& io() { return workers_; }

    // True on any thread the runtime started.
    static bool on_runtime_thread();

    // Starts a detached engine task. A task that ends by an exception is
    // logged with its name; none ends silently.
    void spawn(std::string name, asio::awaitable<void> task);

    // Runs `work` on the blocking pool and resumes the caller on its own
    // executor with the result; a cancellation of the caller reaches the
    // pool's side on the pool (see run_on).
    template <class F>
    asio::awaitable<std::invoke_result_t<F>> run_blocking(F work) {
        using R = std::invoke_result_t<F>;
        // A named task: GCC 12 destroys a temporary of a co_await expression
        // twice, which would free what `work` captured twice.
        auto task = [work = std::move(work)]() mutable -> asio::awaitable<R> { co_return work(); };
        // A strand of its own: a cancellation relayed to the pool then runs
        // in order with the work's steps, not on another pool thread beside them.
        auto on_pool = run_on(asio::make_strand(blocking_), task());
        co_return co_await std::move(on_pool);
    }

    // Blocks the calling application thread until `task` finishes on the
    // runtime, on a strand of its own (as `spawn`). Refused on a runtime
    // thread, where waiting would deadlock, and once the runtime has
    // stopped, when nothing would run the task.
    template <class T>
    Result<T> block_on(asio::awaitable<T> task) {
        if (on_runtime_thread()) return blocking_refused();
        if (stopped_) return runtime_stopped();
        auto future = asio::co_spawn(asio::make_strand(workers_), std::move(task), asio::use_future);
        return outcome(future);
    }

    // The same, waiting at most `limit`: none when the task has not finished
    // by then. The task runs on; ending it is the caller's business.
    template <class T>
    std::optional<Result<T>> block_on_for(asio::awaitable<T> task,
                                          std::chrono::steady_clock::duration limit) {
        if (on_runtime_thread()) return Result<T>(blocking_refused());
        if (stopped_) return Result<T>(runtime_stopped());
        auto future = asio::co_spawn(asio::make_strand(workers_), std::move(task), asio::use_future);
        if (future.wait_for(limit) != std::future_status::ready) return std::nullopt;
        return outcome(future);
    }

    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

private:
    static Error blocking_refused() {
        return Error("cannot block on the engine runtime from one of its threads");
    }
    static Error runtime_stopped() { return Error("the engine runtime has stopped: the process is exiting"); }

    template <class T>
    static Result<T> outcome(std::future<T>& future) {
        try {
            if constexpr (std::is_void_v<T>) {
                future.get();
                return {};
            } else {
                return Result<T>(future.get());
            }
        } catch (const std::exception& e) {
            return Error("engine task failed", Error(e.what()));
        }
    }

    Runtime();
    ~Runtime() = delete;  // lives until the process ends

    void start_threads(asio::io_context& context, int count, std::latch& named);
    void thread_left();
    void stop_for_exit();

    asio::io_context workers_;
    asio::io_context blocking_;
    const pid_t process_;
    std::atomic<bool> stopped_{false};
    std::mutex threads_mutex_;
    std::condition_variable thread_gone_;
    int threads_running_ = 0;
};

}  // namespace ov::client
