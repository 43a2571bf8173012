/*
 * Completes waiters taken off a shared list, for a wake-up or for a cancellation. Whoever removes
 * a waiter under the mutex owns its completion, so a wait ends once even when the two race.
 */
#include "client/net/wake_signal.hpp"

#include <algorithm>

namespace ov::client {

WakeSignal::~WakeSignal() {
    notify();
}

std::vector<WakeSignal::Waiter> WakeSignal::take_all() {
    std::lock_guard lock(mutex_);
    // Leaves an empty list behind: a waiter that `notify_here` runs and that waits again joins the
    // next round, not the loop in progress.
    return std::exchange(waiters_, {});
}

void WakeSignal::notify() {
    for (Waiter& waiter : take_all()) waiter.done->complete();
}

void WakeSignal::notify_here() {
    for (Waiter& waiter : take_all()) waiter.done->complete_here();
}

void WakeSignal::cancel(std::uint64_t id) {
    std::unique_ptr<detail::PendingCompletion<>> done;
    {
        std::lock_guard lock(mutex_);
        auto it =
            std::find_if(waiters_.begin(), waiters_.end(), [id](const Waiter& w) { return w.id == id; });
        if (it == waiters_.end()) return;  // already woken
        done = std::move(it->done);
        waiters_.erase(it);
    }
    done->complete();
}

}  // namespace ov::client
