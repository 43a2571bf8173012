#include "app/core/sleep.hpp"

#include <cassert>
#include <utility>

namespace ov::app {

Sleep::Sleep(Clock& clock, std::chrono::milliseconds delay, CancelToken token)
    : clock_(clock), delay_(delay), token_(std::move(token)) {}

Sleep::Sleep(Sleep&& other) noexcept
    : clock_(other.clock_), delay_(other.delay_), token_(std::move(other.token_)) {
    assert(!other.waiting_ && "a sleep cannot move while it is awaited");
}

Sleep::~Sleep() = default;

void Sleep::await_suspend(std::coroutine_handle<> waiting) {
    waiting_ = waiting;
    timer_ = clock_.createTimer();
    // Both wake-ups have the timer as context, so neither outlives the
    // sleep; whichever comes first resumes the task.
    timeout_ = QObject::connect(timer_.get(), &ClockTimer::timeout, timer_.get(),
                                [this] { finish(!token_.isCancelled()); });
    cancel_ = token_.whenCancelled(timer_.get(), [this] { finish(false); });
    timer_->start(delay_);
}

void Sleep::finish(bool elapsed) {
    if (!waiting_) return;
    elapsed_ = elapsed;
    timer_->stop();
    QObject::disconnect(timeout_);
    QObject::disconnect(cancel_);
    // Resuming may end the task and with it this sleep and its timer.
    std::exchange(waiting_, nullptr).resume();
}

}  // namespace ov::app
