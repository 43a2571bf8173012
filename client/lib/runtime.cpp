#include "client/lib/runtime.hpp"

#include <asio/error.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/multiple_exceptions.hpp>
#include <asio/strand.hpp>

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <latch>
#include <thread>

#include "client/lib/streaming_allocator.hpp"
#include "proto/base/log.hpp"

namespace ov::client {
namespace {

thread_local bool t_runtime_thread = false;

// How long exit waits for engine work under way to finish.
constexpr auto exit_grace = std::chrono::seconds(1);

// Exit handlers and the destructors of function-local statics run in the
// reverse order of their making, and engine work reads asio's error
// categories: made before the runtime's exit handler is registered, they
// are destroyed only after the runtime has stopped.
void make_error_categories() {
    (void)asio::error::get_misc_category();
    (void)asio::error::get_netdb_category();
    (void)asio::error::get_addrinfo_category();
}

// Set as the engine is loaded, before the program's main runs and so before
// any thread of the process exists. Set when the runtime is built, it would
// come after the application's toolkit had started threads, each of which
// keeps an arena of its own, and the freed memory in it, for good.
[[maybe_unused]] const bool allocator_set_up = (keep_freed_blocks_for_reuse(), true);

}  // namespace

Runtime& Runtime::get() {
    // Deliberately leaked: the runtime lives until the process ends, and its
    // threads must never see it destroyed during static destruction.
    static Runtime* const runtime = new Runtime();
    return *runtime;
}

bool Runtime::on_runtime_thread() {
    return t_runtime_thread;
}

Runtime::Runtime()
    : workers_(worker_threads), process_(getpid()), threads_running_(worker_threads + blocking_threads) {
    make_error_categories();
    std::atexit([] { get().stop_for_exit(); });
    try {
        // Returns only once every thread carries its name and runs.
        std::latch named(worker_threads + blocking_threads);
        start_threads(workers_, worker_threads, named);
        start_threads(blocking_, blocking_threads, named);
        named.wait();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvane: the engine runtime could not be built: %s\n", e.what());
        std::abort();
    }
}

void Runtime::start_threads(asio::io_context& context, int count, std::latch& named) {
    for (int i = 0; i < count; ++i) {
        std::thread([this, &context, &named] {
            pthread_setname_np(pthread_self(), thread_name);
            t_runtime_thread = true;
            auto guard = asio::make_work_guard(context);
            named.count_down();
            for (;;) {
                try {
                    context.run();
                    thread_left();
                    return;
                } catch (const std::exception& e) {
                    log::error("engine handler failed", {{"error", e.what()}});
                }
            }
        }).detach();
    }
}

void Runtime::thread_left() {
    std::lock_guard lock(threads_mutex_);
    --threads_running_;
    thread_gone_.notify_all();
}

void Runtime::stop_for_exit() {
    // A child forked from this process has none of the runtime's threads,
    // and a lock one of them held at the fork stays held there.
    if (getpid() != process_) return;
    stopped_ = true;
    workers_.stop();
    blocking_.stop();
    // Handlers under way finish first. A thread calling exit from a handler
    // is not waited for, and a handler that blocks is not waited for long.
    const int exiting_here = on_runtime_thread() ? 1 : 0;
    std::unique_lock lock(threads_mutex_);
    thread_gone_.wait_for(lock, exit_grace, [&] { return threads_running_ <= exiting_here; });
}

std::exception_ptr first_failure(std::exception_ptr failure) {
    for (;;) {
        try {
            std::rethrow_exception(failure);
        } catch (const asio::multiple_exceptions& race) {
            if (!race.first_exception()) return failure;
            failure = race.first_exception();
        } catch (...) {
            return failure;
        }
    }
}

void log_task_failure(const std::string& name, const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(first_failure(failure));
    } catch (const std::exception& e) {
        log::error("engine task failed", {{"task", name}, {"error", e.what()}});
    } catch (...) {
        log::error("engine task failed", {{"task", name}, {"error", "unknown exception"}});
    }
}

void Runtime::spawn(std::string name, asio::awaitable<void> task) {
    // A strand of its own: the branches of a race inside the task (`||`)
    // then never complete at the same time on two threads.
    asio::co_spawn(asio::make_strand(workers_), std::move(task),
                   [name = std::move(name)](std::exception_ptr failure) {
                       if (failure) log_task_failure(name, failure);
                   });
}

}  // namespace ov::client
