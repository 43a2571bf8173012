#pragma once

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "kit/queue/sanitizer_hand_off.hpp"

namespace ov::app {

// Runs blocking `work` on a thread of `pool` and resumes the awaiting task on
// its own thread with the result, so the main thread only waits
// asynchronously. `work` must not throw: it carries its failure in its result.
// A pool of one thread runs the work given to it in order.
template <class Work>
auto offMainThread(QThreadPool& pool, Work work) -> QCoro::Task<std::invoke_result_t<Work>> {
    using Result = std::invoke_result_t<Work>;
    // The result comes back through a box of ours, handed over once written.
    using Box = std::conditional_t<std::is_void_v<Result>, char, std::optional<Result>>;
    const auto box = std::make_shared<Box>();
    kit::HandedOverCall call([box, work = std::move(work)]() mutable {
        if constexpr (std::is_void_v<Result>) {
            work();
        } else {
            box->emplace(work());
        }
        kit::handOver(box.get());
    });
    const QFuture<void> running = QtConcurrent::run(&pool, std::move(call));
    co_await running;
    kit::takeOver(box.get());
    if constexpr (!std::is_void_v<Result>) co_return std::move(**box);
}

template <class Work>
auto offMainThread(Work work) -> QCoro::Task<std::invoke_result_t<Work>> {
    return offMainThread(*QThreadPool::globalInstance(), std::move(work));
}

}  // namespace ov::app
