#pragma once

#include <asio/associated_executor.hpp>
#include <asio/dispatch.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>

#include <utility>

namespace ov::client::detail {

// An asynchronous operation waiting to be completed, with the type of its
// handler erased so that waits from any executor can sit in one list.
template <class... Args>
class PendingCompletion {
public:
    virtual ~PendingCompletion() = default;

    // Completes the operation exactly once; callable from any thread.
    virtual void complete(Args... args) = 0;

    // The same, except that a caller already running on the handler's
    // executor (its strand) runs the handler at once, before this returns.
    // Only for a caller that is inside nothing the waiter may call back into.
    // A completion without an executor completes as `complete` does.
    virtual void complete_here(Args... args) { complete(std::move(args)...); }
};

// Holds a completion handler and keeps its executor busy until it runs. The
// handler never runs inside `complete`: it is posted to its own executor, so
// completing from under another operation cannot re-enter the waiter.
// `complete_here` dispatches it instead.
template <class Handler, class... Args>
class HandlerCompletion : public PendingCompletion<Args...> {
public:
    explicit HandlerCompletion(Handler handler)
        : handler_(std::move(handler)),
          work_(asio::prefer(asio::get_associated_executor(handler_),
                             asio::execution::outstanding_work.tracked)) {}

    void complete(Args... args) override { asio::post(work_, invocation(std::move(args)...)); }

    void complete_here(Args... args) override { asio::dispatch(work_, invocation(std::move(args)...)); }

private:
    auto invocation(Args... args) {
        return [handler = std::move(handler_), ... args = std::move(args)]() mutable {
            std::move(handler)(std::move(args)...);
        };
    }

    using WorkExecutor = std::decay_t<decltype(asio::prefer(
        std::declval<asio::associated_executor_t<Handler>>(), asio::execution::outstanding_work.tracked))>;

    Handler handler_;
    WorkExecutor work_;
};

}  // namespace ov::client::detail
