/*
 * Runs a coroutine on a strand of its own and lets any thread cancel it through a shared `State`.
 * The completion handler and each posted abort hold that state, so the signal outlives a dropped
 * handle. `abort` raises its flag at once but emits on the strand, where completion also sets
 * `finished`, so the two never overlap.
 */
#include "client/lib/task_handle.hpp"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/bind_executor.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>

#include <atomic>
#include <exception>
#include <system_error>

#include "client/lib/runtime.hpp"

namespace ov::client {

// `signal` and `finished` belong to the task's strand: the signal is emitted
// only there and only while the task lives.
struct TaskHandle::State {
    explicit State(asio::any_io_executor strand) : strand(std::move(strand)) {}

    asio::any_io_executor strand;
    asio::cancellation_signal signal;
    bool finished = false;
    // Atomic because `abort` writes it on the caller's thread while the completion handler reads
    // it on the strand.
    std::atomic<bool> aborted{false};
};

namespace {

// Whether `failure` is the abort: an aborted race's branches all fail with it.
bool is_abort(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(first_failure(failure));
    } catch (const std::system_error& e) {
        return e.code() == asio::error::operation_aborted;
    } catch (...) {
        return false;
    }
}

}  // namespace

TaskHandle TaskHandle::spawn(std::string name, asio::awaitable<void> task) {
    auto state = std::make_shared<State>(asio::make_strand(Runtime::get().io()));
    auto done = [state, name = std::move(name)](std::exception_ptr failure) {
        state->finished = true;
        if (!failure) return;
        // Both conditions count: a cancellation nobody asked for through `abort` is logged, and so
        // is a different error after one.
        if (state->aborted.load() && is_abort(failure)) return;
        log_task_failure(name, failure);
    };
    asio::co_spawn(state->strand, std::move(task),
                   asio::bind_cancellation_slot(state->signal.slot(),
                                                asio::bind_executor(state->strand, std::move(done))));
    return TaskHandle(std::move(state));
}

void TaskHandle::abort() const {
    if (!state_) return;
    state_->aborted.store(true);
    asio::post(state_->strand, [state = state_] {
        // Terminal is the one cancellation type a coroutine started by `co_spawn` accepts by
        // default.
        if (!state->finished) state->signal.emit(asio::cancellation_type::terminal);
    });
}

}  // namespace ov::client
