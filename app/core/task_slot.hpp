#pragma once

#include <QCoro/QCoroTask>

#include <utility>

#include "app/core/cancel_token.hpp"

namespace ov::app {

// The one task an owner keeps for a kind of work (a retry, a time-out, a
// poll). Starting a task cancels the one before it; so does destroying the
// slot. A cancelled task is not stopped from outside (QCoro tasks cannot
// be): it sees its token cancelled after its next co_await, and its sleeps
// end early.
//
// The coroutine is given its token:
//   slot.start([this, self = QPointer(this)](CancelToken token) -> QCoro::Task<> {
//       if (!co_await sleepFor(clock, 15s, token) || !self) co_return;
//       ...
//   });
// The slot keeps the callable alive until the coroutine ends, so its
// captures stay valid across co_awaits.
class TaskSlot {
public:
    TaskSlot() = default;
    TaskSlot(const TaskSlot&) = delete;
    TaskSlot& operator=(const TaskSlot&) = delete;
    ~TaskSlot() { cancel(); }

    template <class Start>
    void start(Start start) {
        cancel();
        token_ = CancelToken::create();
        run(std::move(start), token_);
    }

    void cancel();

private:
    // Holds `start` in the coroutine frame for as long as its task runs.
    template <class Start>
    static QCoro::Task<> run(Start start, CancelToken token) {
        co_await start(std::move(token));
    }

    CancelToken token_;
};

}  // namespace ov::app
