#include "client/net/wake_signal.hpp"

#include <asio/dispatch.hpp>
#include <asio/post.hpp>

#include <algorithm>

namespace ov::client {

WakeSignal::~WakeSignal() {
    notify();
}

std::vector<WakeSignal::Waiter> WakeSignal::take_all() {
    std::lock_guard lock(mutex_);
    return std::exchange(waiters_, {});
}

void WakeSignal::notify() {
    for (Waiter& waiter : take_all()) queue(std::move(waiter.resume));
}

void WakeSignal::notify_here() {
    for (Waiter& waiter : take_all()) {
        asio::dispatch(strand_, [resume = std::move(waiter.resume)] { (*resume)(); });
    }
}

void WakeSignal::cancel(std::uint64_t id) {
    std::unique_ptr<Resume> resume;
    {
        std::lock_guard lock(mutex_);
        auto it =
            std::find_if(waiters_.begin(), waiters_.end(), [id](const Waiter& w) { return w.id == id; });
        if (it == waiters_.end()) return;  // already woken
        resume = std::move(it->resume);
        waiters_.erase(it);
    }
    queue(std::move(resume));
}

void WakeSignal::queue(std::unique_ptr<Resume> resume) {
    asio::post(strand_, [resume = std::move(resume)] { (*resume)(); });
}

}  // namespace ov::client
