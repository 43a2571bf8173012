/*
 * Runs closures and timer handlers one at a time on a dedicated thread. The queue's state sits in
 * a core that the thread and the SerialQueue share, so the thread can finish even when one of its
 * own closures destroys the queue object. async and scheduleRepeating add entries under the core's
 * mutex and wake the thread, whose loop takes a due timer first, then the oldest closure, and
 * otherwise sleeps. Once stop has set the flag, the loop ends and nothing more is accepted.
 */
#include "kit/queue/serial_queue.hpp"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "kit/queue/timer_schedule.hpp"

namespace ov::kit {

namespace detail {

struct TimerCore {
    std::function<void()> handler;
    SerialQueue::Clock::time_point first;
    std::chrono::nanoseconds interval;
    std::uint64_t nextTick = 0;  // index of the next deadline, first + nextTick × interval

    SerialQueue::Clock::time_point nextDeadline() const {
        return first + interval * static_cast<std::int64_t>(nextTick);
    }

    void advance(SerialQueue::Clock::time_point now) {
        // With an interval of 10 ms, nextTick 2 and a run starting 47 ms after first, the latest
        // deadline passed is 4, so nextTick becomes 5, due at 50 ms.
        nextTick = nextTimerTick(now - first, interval, nextTick);
    }
};

struct QueueCore {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finishedSignal;
    std::deque<std::function<void()>> work;
    std::vector<std::shared_ptr<TimerCore>> timers;
    // Asks the loop to end, while finished tells that it has ended.
    bool stopped = false;
    bool finished = false;
    std::thread thread;
    std::thread::id threadId;

    void run(const std::string& threadName);
    std::shared_ptr<TimerCore> takeDueTimer(SerialQueue::Clock::time_point now);
};

// Call with the mutex held. Of equal deadlines the timer added first wins, and the tick advances
// before the handler runs, so the handler's own duration does not count towards the skipping.
std::shared_ptr<TimerCore> QueueCore::takeDueTimer(SerialQueue::Clock::time_point now) {
    std::shared_ptr<TimerCore> earliest;
    for (const auto& timer : timers) {
        if (!earliest || timer->nextDeadline() < earliest->nextDeadline()) earliest = timer;
    }
    if (!earliest || earliest->nextDeadline() > now) return nullptr;
    earliest->advance(now);
    return earliest;
}

void QueueCore::run(const std::string& threadName) {
    pthread_setname_np(pthread_self(), threadName.c_str());
    std::unique_lock lock(mutex);
    while (!stopped) {
        if (auto timer = takeDueTimer(SerialQueue::Clock::now())) {
            // Unlocked so that the handler may itself queue work, add timers or cancel this one;
            // the local pointer keeps the handler alive if it does.
            lock.unlock();
            timer->handler();
            lock.lock();
            continue;
        }
        if (!work.empty()) {
            auto next = std::move(work.front());
            work.pop_front();
            lock.unlock();
            next();
            next = nullptr;  // whatever the closure held goes before the lock is taken again
            lock.lock();
            continue;
        }
        if (timers.empty()) {
            wake.wait(lock);
        } else {
            auto soonest = timers.front()->nextDeadline();
            for (const auto& timer : timers) soonest = std::min(soonest, timer->nextDeadline());
            // A wake-up may come early, for new work, a new timer or no reason, so the loop looks
            // at everything again.
            wake.wait_until(lock, soonest);
        }
    }
    finished = true;
    finishedSignal.notify_all();
}

}  // namespace detail

QueueTimer& QueueTimer::operator=(QueueTimer&& other) noexcept {
    if (this != &other) {
        // Without this the timer held so far would stay in its queue's list and go on running.
        cancel();
        queue_ = std::move(other.queue_);
        state_ = std::move(other.state_);
    }
    return *this;
}

QueueTimer::~QueueTimer() {
    cancel();
}

// Moving the state out makes a second call do nothing. The local pointer outlives the lock, so a
// handler destroyed here may use the queue from its captures' destructors.
void QueueTimer::cancel() {
    auto timer = std::move(state_);
    if (!timer) return;
    if (auto queue = queue_.lock()) {
        std::lock_guard lock(queue->mutex);
        std::erase(queue->timers, timer);
    }
}

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label)), core_(std::make_shared<detail::QueueCore>()) {
    // The new thread takes this mutex first, so no closure runs before threadId is written, and
    // isCurrent can read it without locking.
    std::lock_guard lock(core_->mutex);
    core_->thread = std::thread([core = core_, name = label_.substr(0, 15)] { core->run(name); });
    core_->threadId = core_->thread.get_id();
}

SerialQueue::~SerialQueue() {
    stop();
}

void SerialQueue::async(std::function<void()> work) {
    // Woken under the lock: once it is released, the closure may run and drop
    // this queue, so nothing of it is read afterwards.
    std::lock_guard lock(core_->mutex);
    if (core_->stopped) return;
    core_->work.push_back(std::move(work));
    core_->wake.notify_one();
}

bool SerialQueue::sync(std::function<void()> work) {
    if (isCurrent()) {
        std::fprintf(stderr, "orvane: sync on serial queue %s from its own thread\n", label_.c_str());
        std::abort();
    }
    // A closure that is discarded unrun drops the promise, which breaks the future.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    // The closure becomes the promise's only owner. A copy left here would keep the future
    // unbroken after a discard, and the caller would wait forever.
    async([work = std::move(work), done = std::move(done)] {
        work();
        done->set_value();
    });
    try {
        finished.get();
        return true;
    } catch (const std::future_error&) {
        return false;
    }
}

QueueTimer SerialQueue::scheduleRepeating(Clock::time_point first, std::chrono::nanoseconds interval,
                                          std::function<void()> handler) {
    auto timer = std::make_shared<detail::TimerCore>();
    timer->handler = std::move(handler);
    timer->first = first;
    // The tick computation divides by the interval, so zero must not get through.
    timer->interval = std::max(interval, std::chrono::nanoseconds(1));
    // A handler due at once may drop this queue as soon as the lock is
    // released: the core is held here rather than read from it afterwards.
    auto core = core_;
    {
        std::lock_guard lock(core->mutex);
        if (core->stopped) return {};
        core->timers.push_back(timer);
    }
    // The thread may be asleep until a later deadline and has to work out its wait again.
    core->wake.notify_one();
    return QueueTimer(std::move(core), std::move(timer));
}

bool SerialQueue::isCurrent() const {
    return std::this_thread::get_id() == core_->threadId;
}

void SerialQueue::stop() {
    std::deque<std::function<void()>> discarded;
    std::thread thread;
    {
        std::lock_guard lock(core_->mutex);
        core_->stopped = true;
        discarded.swap(core_->work);
        core_->timers.clear();
        // Whichever caller gets the thread object joins or detaches it; the others find it empty.
        thread = std::move(core_->thread);
    }
    core_->wake.notify_all();
    // Destroyed outside the lock, as captures may call back into the queue, and before the join,
    // so that a sync waiting on a discarded closure returns false without waiting for the running
    // one.
    discarded.clear();
    if (isCurrent()) {
        // The running closure is our caller; the thread ends once it returns.
        if (thread.joinable()) thread.detach();
        return;
    }
    if (thread.joinable()) {
        thread.join();
        return;
    }
    // Another call took the thread. If the loop has already ended, as when the destructor follows
    // an explicit stop, this returns at once.
    std::unique_lock lock(core_->mutex);
    core_->finishedSignal.wait(lock, [this] { return core_->finished; });
}

}  // namespace ov::kit
