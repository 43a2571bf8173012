#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ov::kit {

namespace detail {
struct QueueCore;
struct TimerCore;
}  // namespace detail

class SerialQueue;

// A repeating timer of a serial queue. Its handler runs on the queue at
// deadlines first, first + interval, first + 2 × interval, ... taken from
// the monotonic clock, so lateness of one run never shifts the next. When
// the queue falls behind by more than an interval, the missed deadlines are
// skipped rather than run in a burst. Destroying or cancelling the timer
// stops further runs; a run already started finishes.
class QueueTimer {
public:
    QueueTimer() = default;
    QueueTimer(QueueTimer&&) noexcept = default;
    QueueTimer& operator=(QueueTimer&& other) noexcept;
    ~QueueTimer();

    void cancel();
    explicit operator bool() const { return state_ != nullptr; }

private:
    friend class SerialQueue;
    QueueTimer(std::weak_ptr<detail::QueueCore> queue, std::shared_ptr<detail::TimerCore> timer)
        : queue_(std::move(queue)), state_(std::move(timer)) {}

    std::weak_ptr<detail::QueueCore> queue_;
    std::shared_ptr<detail::TimerCore> state_;
};

// One named thread that runs closures one at a time in the order they were
// queued, and the handlers of its timers. Every kit queue ("orvane.capture",
// "orvane.decode", "orvane.receive", ...) is one of these.
class SerialQueue {
public:
    using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC

    // Starts the thread. Linux keeps 15 bytes of a thread name, so the thread
    // carries the first 15 bytes of `label`.
    explicit SerialQueue(std::string label);
    // Stops the queue (see stop()).
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }

    // Queues `work`; it runs after everything queued before it. Dropped once the queue has stopped.
    void async(std::function<void()> work);

    // Queues `work` and waits until it has run. False when the queue has
    // stopped and `work` did not run. Called on the queue's own thread it
    // would wait for itself: that is a programming error and aborts.
    bool sync(std::function<void()> work);

    // Runs `handler` on the queue at `first` and every `interval` after it.
    QueueTimer scheduleRepeating(Clock::time_point first, std::chrono::nanoseconds interval,
                                 std::function<void()> handler);

    // True on the queue's own thread.
    bool isCurrent() const;

    // Cancels every timer, discards the closures that have not started, waits
    // for the one running (unless called from it) and ends the thread. Later
    // work is dropped. Idempotent.
    void stop();

private:
    std::string label_;
    std::shared_ptr<detail::QueueCore> core_;
};

}  // namespace ov::kit
