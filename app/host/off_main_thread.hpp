#pragma once

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <type_traits>
#include <utility>

namespace ov::app {

// Runs blocking `work` on a thread of `pool` and resumes the awaiting task on
// its own thread with the result, so the main thread only waits
// asynchronously. `work` must not throw: it carries its failure in its result.
// A pool of one thread runs the work given to it in order.
template <class Work>
auto offMainThread(QThreadPool& pool, Work work) -> QCoro::Task<std::invoke_result_t<Work>> {
    co_return co_await QtConcurrent::run(&pool, std::move(work));
}

template <class Work>
auto offMainThread(Work work) -> QCoro::Task<std::invoke_result_t<Work>> {
    co_return co_await QtConcurrent::run(QThreadPool::globalInstance(), std::move(work));
}

}  // namespace ov::app
