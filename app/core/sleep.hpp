#pragma once

#include <chrono>
#include <coroutine>
#include <memory>

#include "app/core/cancel_token.hpp"
#include "app/core/clock.hpp"

namespace ov::app {

// `co_await sleepFor(clock, delay, token)`: true once `delay` has passed on
// `clock`, false as soon as `token` is cancelled (at once if it already
// is). A cancelled sleep is no error: the task just ends.
class Sleep {
public:
    Sleep(Clock& clock, std::chrono::milliseconds delay, CancelToken token);
    // Movable until awaited: a suspended sleep is referred to by its timer.
    Sleep(Sleep&& other) noexcept;
    Sleep& operator=(Sleep&&) = delete;
    ~Sleep();

    bool await_ready() const noexcept { return token_.isCancelled(); }
    void await_suspend(std::coroutine_handle<> waiting);
    bool await_resume() const noexcept { return elapsed_; }

private:
    void finish(bool elapsed);

    Clock& clock_;
    std::chrono::milliseconds delay_;
    CancelToken token_;
    std::unique_ptr<ClockTimer> timer_;
    QMetaObject::Connection timeout_;
    QMetaObject::Connection cancel_;
    std::coroutine_handle<> waiting_;
    bool elapsed_ = false;
};

inline Sleep sleepFor(Clock& clock, std::chrono::milliseconds delay, CancelToken token) {
    return Sleep(clock, delay, std::move(token));
}

}  // namespace ov::app
