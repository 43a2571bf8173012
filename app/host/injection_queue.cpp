/*
 * Carries remote input from the threads that produce it to the one thread that calls the input
 * target. Callers change the waiting steps and the pending display under `lock_`; the call that
 * turns `draining_` from false to true posts a single drain() job, which takes one step a turn
 * until nothing is left. The target is called with `injecting_` held but not `lock_`, so a stalled
 * target does not block push().
 */
#include "app/host/injection_queue.hpp"

#include <utility>

#include "kit/input/wheel_steps.hpp"

namespace ov::app {

InjectionQueue::InjectionQueue(std::shared_ptr<InputTarget> target) : target_(std::move(target)) {}

InjectionQueue::~InjectionQueue() {
    stop();
}

void InjectionQueue::push(std::uint64_t feed, kit::RemoteInput input) {
    bool idle = false;
    {
        std::lock_guard lock(lock_);
        // 0 marks the closed state, so input numbered 0 is refused even while `feed_` is 0 as
        // well.
        if (feed == 0 || feed != feed_) return;
        if (joinsWaitingLocked(input)) return;
        if (waiting_.size() >= capacity) {
            waiting_.clear();
            // With 4096 steps waiting, the next record that joins nothing brings the queue down to
            // this single release.
            idle = addLocked(ReleaseAll{});
        } else {
            idle = addLocked(std::move(input));
        }
    }
    if (idle) schedule();
}

void InjectionQueue::letIn(std::uint64_t feed) {
    std::lock_guard lock(lock_);
    feed_ = feed;
}

void InjectionQueue::cutOff() {
    // Taken before `lock_`, as in drain(); the opposite order could deadlock the two.
    std::lock_guard injecting(injecting_);
    bool idle = false;
    {
        std::lock_guard lock(lock_);
        feed_ = 0;
        waiting_.clear();
        idle = addLocked(ReleaseAll{});
    }
    if (idle) schedule();
}

void InjectionQueue::release() {
    bool idle = false;
    {
        std::lock_guard lock(lock_);
        idle = addLocked(ReleaseAll{});
    }
    if (idle) schedule();
}

void InjectionQueue::setDisplayID(std::uint32_t id) {
    bool idle = false;
    {
        std::lock_guard lock(lock_);
        displayID_ = id;
        idle = !std::exchange(draining_, true);
    }
    if (idle) schedule();
}

void InjectionQueue::stop() {
    {
        std::lock_guard lock(lock_);
        feed_ = 0;
        waiting_.clear();
        displayID_.reset();
    }
    thread_.stop();
    // Nothing runs on the injection thread any more.
    target_.reset();
}

bool InjectionQueue::joinsWaitingLocked(const kit::RemoteInput& input) {
    if (waiting_.empty()) return false;
    // Only the last step can absorb input. A release waiting there is no RemoteInput, so what
    // follows it stays behind it.
    auto* last = std::get_if<kit::RemoteInput>(&waiting_.back());
    if (last == nullptr) return false;
    if (std::holds_alternative<kit::RemoteInput::Move>(input.action) &&
        std::holds_alternative<kit::RemoteInput::Move>(last->action)) {
        *last = input;
        return true;
    }
    const auto* scroll = std::get_if<kit::RemoteInput::Scroll>(&input.action);
    const auto* waitingScroll = std::get_if<kit::RemoteInput::Scroll>(&last->action);
    if (scroll == nullptr || waitingScroll == nullptr) return false;
    const std::optional<kit::RemoteInput::Scroll> joined = kit::joinedScrolls(*waitingScroll, *scroll);
    if (!joined) return false;
    last->action = *joined;
    return true;
}

bool InjectionQueue::addLocked(Step step) {
    waiting_.push_back(std::move(step));
    return !std::exchange(draining_, true);
}

void InjectionQueue::schedule() {
    thread_.async([this] { drain(); });
}

void InjectionQueue::drain() {
    for (;;) {
        // Taken before the step is popped, so cutOff() finds a step either still waiting, and
        // clears it, or already delivered.
        std::lock_guard injecting(injecting_);
        std::optional<std::uint32_t> displayID;
        std::optional<Step> step;
        {
            std::lock_guard lock(lock_);
            displayID = std::exchange(displayID_, std::nullopt);
            if (!waiting_.empty()) {
                step = std::move(waiting_.front());
                waiting_.pop_front();
            }
            if (!displayID && !step) {
                // Cleared under the lock that found nothing waiting: a push right after sees false
                // and posts a new job, so no step is stranded.
                draining_ = false;
                return;
            }
        }
        // The display goes first, so it also applies to older input that was still waiting when it
        // was set.
        if (displayID) target_->setDisplayID(*displayID);
        if (!step) continue;
        if (const auto* input = std::get_if<kit::RemoteInput>(&*step)) {
            target_->inject(*input);
        } else {
            target_->releaseAll();
        }
    }
}

}  // namespace ov::app
