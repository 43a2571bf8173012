/*
 * Keeps received messages in a growing list under a mutex and wakes waiting threads whenever one
 * is added. Waiters scan the list under that mutex, so a `match` must not call back into the log.
 */
#include "testing/signal_server/message_log.hpp"

namespace ov::testing {

void MessageLog::record(Received received) {
    {
        std::lock_guard lock(mutex_);
        received_.push_back(std::move(received));
    }
    arrived_.notify_all();
}

std::vector<Received> MessageLog::all() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::optional<std::vector<Received>> MessageLog::wait_count(const Match& match, std::size_t count,
                                                            std::chrono::milliseconds timeout) const {
    std::vector<Received> found;
    // Carries over between wake-ups, so each entry is matched once.
    std::size_t examined = 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    for (;;) {
        for (; examined < received_.size() && found.size() < count; ++examined) {
            if (match(received_[examined])) found.push_back(received_[examined]);
        }
        if (found.size() == count) return found;
        // A message may arrive just as the deadline passes; the wait gives up only when no entry
        // is left unexamined. A count of 0 returns at once, before any wait.
        if (arrived_.wait_until(lock, deadline) == std::cv_status::timeout && examined == received_.size()) {
            return std::nullopt;
        }
    }
}

std::optional<Received> MessageLog::wait_for(const Match& match, std::chrono::milliseconds timeout) const {
    auto found = wait_count(match, 1, timeout);
    if (!found) return std::nullopt;
    return std::move(found->front());
}

}  // namespace ov::testing
