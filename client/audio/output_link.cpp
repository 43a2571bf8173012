/*
 * Carries one opening report from the audio thread to its opener and a stop request back, all
 * under one mutex. The stop flag stays set once raised, and a registered waker interrupts the
 * thread's wait so that it notices the flag.
 */
#include "client/audio/output_link.hpp"

#include <utility>

namespace ov::client::audio {

void OutputLink::report(Result<void> outcome) {
    {
        std::lock_guard lock(mutex_);
        if (report_) return;
        report_.emplace(std::move(outcome));
    }
    reported_.notify_all();
}

bool OutputLink::set_waker(std::function<void()> waker) {
    std::lock_guard lock(mutex_);
    // Checked under the lock that stores the waker, so a stop request either finds the waker or
    // makes this call fail; it cannot slip between the two.
    if (stop_) return false;
    waker_ = std::move(waker);
    return true;
}

void OutputLink::clear_waker() {
    std::lock_guard lock(mutex_);
    waker_ = nullptr;
}

bool OutputLink::stop_requested() const {
    std::lock_guard lock(mutex_);
    return stop_;
}

std::optional<Result<void>> OutputLink::wait_report(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wakeups and a report made before the wait began.
    reported_.wait_until(lock, deadline, [this] { return report_.has_value(); });
    return report_;
}

void OutputLink::request_stop() {
    std::lock_guard lock(mutex_);
    // The waker below runs with the mutex held, so it must not call back into this link.
    stop_ = true;
    // Woken under the lock, so the thread cannot destroy what the waker
    // touches in between.
    if (waker_) waker_();
}

}  // namespace ov::client::audio
