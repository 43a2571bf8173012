#pragma once

#include <asio/associated_cancellation_slot.hpp>
#include <asio/async_result.hpp>
#include <asio/cancellation_type.hpp>
#include <asio/error.hpp>
#include <asio/use_awaitable.hpp>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "client/lib/doorbell.hpp"
#include "client/lib/pending_completion.hpp"

// The engine's one bounded queue: many counted sender handles, one receiver.
//
// Senders either try and drop (`try_push`), wait for room from a coroutine
// (`async_push`) or block an application thread (`push_blocking`). The queue
// closes when the last sender handle goes; the receiver still takes what was
// queued and then sees it closed. When the receiver goes, every push fails and
// whatever was queued is dropped. Waiting pushers are served in arrival order.
//
// Every waiting operation completes on its caller's executor and honours Asio
// per-operation cancellation, so it can race a timer or a second queue in an
// awaitable `||`. `async_wait` only reports that something can be taken, which
// lets a receiver serve several queues in strict priority without losing an
// item to the operation that lost the race; `async_wait_room` is its
// counterpart for a sender that must know of room before it makes the value.
//
// A queue may also be bounded in bytes: a value that costs bytes goes in
// only while the values queued cost less than the limit, so the queue holds
// at most the limit and one value more. A value that costs nothing needs
// only a place.
namespace ov::client {

enum class PushResult { pushed, full, closed };

// The bytes a queue's values may hold, and what each one costs.
template <class T>
struct ByteBound {
    std::size_t limit = 0;
    std::size_t (*cost)(const T&) = nullptr;
};

namespace detail {

template <class T>
class QueueState : public std::enable_shared_from_this<QueueState<T>> {
public:
    QueueState(std::size_t capacity, ByteBound<T> bytes) : capacity_(capacity), bytes_(bytes) {
        assert(capacity > 0);
        assert(!bytes.cost || bytes.limit > 0);
    }

    PushResult try_push(T value) {
        const std::size_t cost = cost_of(value);
        std::unique_lock lock(mutex_);
        if (!receiver_open_) return PushResult::closed;
        if (!fits(cost)) return PushResult::full;
        add(std::move(value), cost);
        wake_reader(lock);
        return PushResult::pushed;
    }

    template <class Handler>
    void start_push(T value, Handler handler) {
        using Completion = HandlerCompletion<Handler, std::error_code, bool>;
        auto slot = asio::get_associated_cancellation_slot(handler);
        auto done = std::make_unique<Completion>(std::move(handler));
        const std::size_t cost = cost_of(value);

        std::unique_lock lock(mutex_);
        if (!receiver_open_ || fits(cost)) {
            const bool accepted = receiver_open_;
            if (accepted) add(std::move(value), cost);
            wake_reader(lock);
            done->complete({}, accepted);
            return;
        }
        // The cancellation handler is installed before the operation can
        // complete, and it takes the lock, so it cannot miss the pusher.
        const std::uint64_t id = next_id_++;
        if (slot.is_connected()) slot.template emplace<CancelPush>(this->weak_from_this(), id);
        pushers_.push_back({std::move(value), cost, id, std::move(done)});
    }

    bool push_blocking(T value) {
        auto done = std::make_unique<PromiseCompletion>();
        std::future<bool> accepted = done->promise.get_future();
        const std::size_t cost = cost_of(value);
        {
            std::unique_lock lock(mutex_);
            if (!receiver_open_) return false;
            if (fits(cost)) {
                add(std::move(value), cost);
                wake_reader(lock);
                return true;
            }
            pushers_.push_back({std::move(value), cost, next_id_++, std::move(done)});
        }
        return accepted.get();
    }

    std::optional<T> try_pop() {
        std::unique_lock lock(mutex_);
        if (items_.empty()) return std::nullopt;
        T value = std::move(items_.front());
        items_.pop_front();
        held_bytes_ -= cost_of(value);
        // Waiting pushers take the room freed, keeping arrival order.
        std::vector<Pusher> admitted;
        while (!pushers_.empty() && fits(pushers_.front().cost)) {
            Pusher& next = pushers_.front();
            add(std::move(next.value), next.cost);
            admitted.push_back(std::move(next));
            pushers_.pop_front();
        }
        if (fits(0)) wake_room_waiters(lock);
        lock.unlock();
        for (Pusher& pusher : admitted) pusher.done->complete({}, true);
        return value;
    }

    bool drained_and_closed() {
        std::lock_guard lock(mutex_);
        return items_.empty() && senders_ == 0;
    }

    template <class Handler>
    void start_wait(Handler handler) {
        using Completion = HandlerCompletion<Handler, std::error_code>;
        auto slot = asio::get_associated_cancellation_slot(handler);
        auto done = std::make_unique<Completion>(std::move(handler));

        std::unique_lock lock(mutex_);
        assert(!reader_ && "one receiver waits at a time");
        if (!items_.empty() || senders_ == 0) {
            lock.unlock();
            done->complete({});
            return;
        }
        const std::uint64_t id = next_id_++;
        if (slot.is_connected()) slot.template emplace<CancelWait>(this->weak_from_this(), id);
        reader_ = Reader{id, std::move(done)};
    }

    template <class Handler>
    void start_wait_room(Handler handler) {
        using Completion = HandlerCompletion<Handler, std::error_code>;
        auto slot = asio::get_associated_cancellation_slot(handler);
        auto done = std::make_unique<Completion>(std::move(handler));

        std::unique_lock lock(mutex_);
        if (!receiver_open_ || fits(0)) {
            lock.unlock();
            done->complete({});
            return;
        }
        const std::uint64_t id = next_id_++;
        if (slot.is_connected()) slot.template emplace<CancelRoomWait>(this->weak_from_this(), id);
        room_waiters_.push_back({id, std::move(done)});
    }

    void wait_blocking() {
        auto done = std::make_unique<WakePromise>();
        std::future<void> woken = done->promise.get_future();
        {
            std::lock_guard lock(mutex_);
            assert(!reader_ && "one receiver waits at a time");
            if (!items_.empty() || senders_ == 0) return;
            reader_ = Reader{next_id_++, std::move(done)};
        }
        woken.get();
    }

    void ring_on_change(std::shared_ptr<Doorbell> bell) {
        std::lock_guard lock(mutex_);
        bell_ = std::move(bell);
    }

    void add_sender() {
        std::lock_guard lock(mutex_);
        ++senders_;
    }

    void drop_sender() {
        std::unique_lock lock(mutex_);
        if (--senders_ == 0) wake_reader(lock);
    }

    void drop_receiver() {
        std::deque<T> dropped;
        std::deque<Pusher> refused;
        {
            std::unique_lock lock(mutex_);
            receiver_open_ = false;
            dropped.swap(items_);
            held_bytes_ = 0;
            refused.swap(pushers_);
            wake_room_waiters(lock);
        }
        for (Pusher& pusher : refused) pusher.done->complete({}, false);
    }

private:
    struct Pusher {
        T value;
        std::size_t cost;
        std::uint64_t id;
        std::unique_ptr<PendingCompletion<std::error_code, bool>> done;
    };

    struct Reader {
        std::uint64_t id;
        std::unique_ptr<PendingCompletion<std::error_code>> done;
    };

    using RoomWaiter = Reader;

    // Completes a blocked application thread's push.
    struct PromiseCompletion : PendingCompletion<std::error_code, bool> {
        void complete(std::error_code, bool accepted) override { promise.set_value(accepted); }
        std::promise<bool> promise;
    };

    // Wakes a blocked application thread's wait.
    struct WakePromise : PendingCompletion<std::error_code> {
        void complete(std::error_code) override { promise.set_value(); }
        std::promise<void> promise;
    };

    // Cancellation handlers find their operation by id, so one that fires
    // after the operation completed finds nothing and does nothing.
    template <void (QueueState::*Cancel)(std::uint64_t)>
    struct CancelById {
        CancelById(std::weak_ptr<QueueState> state, std::uint64_t id) : state(std::move(state)), id(id) {}
        std::weak_ptr<QueueState> state;
        std::uint64_t id;
        void operator()(asio::cancellation_type_t) const {
            if (auto alive = state.lock()) ((*alive).*Cancel)(id);
        }
    };

    void cancel_room_wait(std::uint64_t id) {
        std::unique_lock lock(mutex_);
        for (auto it = room_waiters_.begin(); it != room_waiters_.end(); ++it) {
            if (it->id != id) continue;
            RoomWaiter cancelled = std::move(*it);
            room_waiters_.erase(it);
            lock.unlock();
            cancelled.done->complete(asio::error::operation_aborted);
            return;
        }
    }

    void cancel_push(std::uint64_t id) {
        std::unique_lock lock(mutex_);
        for (auto it = pushers_.begin(); it != pushers_.end(); ++it) {
            if (it->id != id) continue;
            Pusher cancelled = std::move(*it);
            pushers_.erase(it);
            lock.unlock();
            cancelled.done->complete(asio::error::operation_aborted, false);
            return;
        }
    }

    void cancel_wait(std::uint64_t id) {
        std::unique_lock lock(mutex_);
        if (!reader_ || reader_->id != id) return;
        Reader cancelled = std::move(*reader_);
        reader_.reset();
        lock.unlock();
        cancelled.done->complete(asio::error::operation_aborted);
    }

    std::size_t cost_of(const T& value) const { return bytes_.cost ? bytes_.cost(value) : 0; }

    // Whether a value of `cost` bytes may go in now; with mutex_ held.
    bool fits(std::size_t cost) const {
        return items_.size() < capacity_ && (cost == 0 || held_bytes_ < bytes_.limit);
    }

    // Queues `value`; with mutex_ held.
    void add(T value, std::size_t cost) {
        items_.push_back(std::move(value));
        held_bytes_ += cost;
    }

    // Wakes the waiting receiver, if any, and rings its doorbell; releases
    // `lock` first.
    void wake_reader(std::unique_lock<std::mutex>& lock) {
        std::optional<Reader> reader = std::exchange(reader_, std::nullopt);
        std::shared_ptr<Doorbell> bell = bell_;
        lock.unlock();
        if (reader) reader->done->complete({});
        if (bell) bell->ring();
    }

    using CancelPush = CancelById<&QueueState::cancel_push>;
    using CancelWait = CancelById<&QueueState::cancel_wait>;
    using CancelRoomWait = CancelById<&QueueState::cancel_room_wait>;

    // Completes every sender waiting for room; leaves `lock` locked.
    void wake_room_waiters(std::unique_lock<std::mutex>& lock) {
        if (room_waiters_.empty()) return;
        std::deque<RoomWaiter> woken;
        woken.swap(room_waiters_);
        lock.unlock();
        for (RoomWaiter& waiter : woken) waiter.done->complete({});
        lock.lock();
    }

    std::mutex mutex_;
    const std::size_t capacity_;
    const ByteBound<T> bytes_;
    std::deque<T> items_;
    std::size_t held_bytes_ = 0;  // what the queued values cost
    std::deque<Pusher> pushers_;
    std::optional<Reader> reader_;
    std::deque<RoomWaiter> room_waiters_;
    std::shared_ptr<Doorbell> bell_;
    std::size_t senders_ = 1;
    bool receiver_open_ = true;
    std::uint64_t next_id_ = 0;
};

}  // namespace detail

template <class T>
class QueueSender;
template <class T>
class QueueReceiver;

// A queue holding at most `capacity` (at least 1) values, and when `bytes`
// has a cost, values that cost at most its limit and one value more; with
// its first sender and its receiver.
template <class T>
std::pair<QueueSender<T>, QueueReceiver<T>> make_bounded_queue(std::size_t capacity, ByteBound<T> bytes = {});

// A counted sending handle; copies count as further senders.
template <class T>
class QueueSender {
public:
    QueueSender() = default;
    QueueSender(const QueueSender& other) : state_(other.state_) {
        if (state_) state_->add_sender();
    }
    QueueSender(QueueSender&& other) noexcept = default;
    QueueSender& operator=(QueueSender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~QueueSender() { reset(); }

    // False for a default-constructed, moved-from or reset handle.
    explicit operator bool() const { return state_ != nullptr; }

    // Gives up this handle; the last one to go closes the queue.
    void reset() {
        if (state_) std::exchange(state_, nullptr)->drop_sender();
    }

    // Queues `value` if there is room now; never waits.
    PushResult try_push(T value) { return state_->try_push(std::move(value)); }

    // Waits for room, then queues `value`. Completes with true once queued,
    // false when the receiver is gone (the value is dropped).
    template <class Token = asio::use_awaitable_t<>>
    auto async_push(T value, Token&& token = {}) {
        return asio::async_initiate<Token, void(std::error_code, bool)>(
            [state = state_](auto handler, T value) {
                state->start_push(std::move(value), std::move(handler));
            },
            token, std::move(value));
    }

    // Completes once the queue has a place or its receiver is gone; queues
    // nothing. With no other sender, the place is still there afterwards
    // (for a value that costs bytes, the byte limit decides as well).
    template <class Token = asio::use_awaitable_t<>>
    auto async_wait_room(Token&& token = {}) {
        return asio::async_initiate<Token, void(std::error_code)>(
            [state = state_](auto handler) { state->start_wait_room(std::move(handler)); }, token);
    }

    // Blocks the calling thread until `value` is queued (true) or the receiver
    // is gone (false). For application threads only: blocking a runtime
    // thread could starve the receiver that would make room.
    bool push_blocking(T value) { return state_->push_blocking(std::move(value)); }

private:
    template <class U>
    friend std::pair<QueueSender<U>, QueueReceiver<U>> make_bounded_queue(std::size_t capacity,
                                                                          ByteBound<U> bytes);

    explicit QueueSender(std::shared_ptr<detail::QueueState<T>> state) : state_(std::move(state)) {}

    std::shared_ptr<detail::QueueState<T>> state_;
};

// The one receiving handle; dropping it closes the queue for every sender.
template <class T>
class QueueReceiver {
public:
    QueueReceiver(QueueReceiver&& other) noexcept = default;
    QueueReceiver& operator=(QueueReceiver&& other) noexcept {
        QueueReceiver(std::move(other)).swap(*this);
        return *this;
    }
    ~QueueReceiver() {
        if (state_) state_->drop_receiver();
    }

    // The oldest queued value, if any; never waits.
    std::optional<T> try_pop() { return state_->try_pop(); }

    // True once every sender is gone and everything queued has been taken.
    bool closed() const { return state_->drained_and_closed(); }

    // From now on `bell` rings whenever a value is queued or the queue
    // closes, so that it can be watched together with other queues.
    void ring_on_change(std::shared_ptr<Doorbell> bell) { state_->ring_on_change(std::move(bell)); }

    // Completes when a value can be taken or the queue is closed; takes nothing.
    template <class Token = asio::use_awaitable_t<>>
    auto async_wait(Token&& token = {}) {
        return asio::async_initiate<Token, void(std::error_code)>(
            [state = state_](auto handler) { state->start_wait(std::move(handler)); }, token);
    }

    // The next value, waiting for one; nothing once the queue is closed and drained.
    asio::awaitable<std::optional<T>> async_pop() {
        for (;;) {
            if (std::optional<T> value = try_pop()) co_return value;
            if (closed()) co_return std::nullopt;
            co_await async_wait(asio::use_awaitable);
        }
    }

    // Blocks the calling thread until a value can be taken (given) or the
    // queue is closed and drained (nothing). For threads of their own only,
    // never a runtime thread.
    std::optional<T> pop_blocking() {
        for (;;) {
            if (std::optional<T> value = try_pop()) return value;
            if (closed()) return std::nullopt;
            state_->wait_blocking();
        }
    }

private:
    template <class U>
    friend std::pair<QueueSender<U>, QueueReceiver<U>> make_bounded_queue(std::size_t capacity,
                                                                          ByteBound<U> bytes);

    explicit QueueReceiver(std::shared_ptr<detail::QueueState<T>> state) : state_(std::move(state)) {}

    void swap(QueueReceiver& other) noexcept { std::swap(state_, other.state_); }

    std::shared_ptr<detail::QueueState<T>> state_;
};

template <class T>
std::pair<QueueSender<T>, QueueReceiver<T>> make_bounded_queue(std::size_t capacity, ByteBound<T> bytes) {
    auto state = std::make_shared<detail::QueueState<T>>(capacity, bytes);
    return {QueueSender<T>(state), QueueReceiver<T>(state)};
}

// A queue that never carries anything: it closes when its one sender goes,
// which is how a task is told to stop.
using StopSignal = QueueReceiver<std::monostate>;

}  // namespace ov::client
