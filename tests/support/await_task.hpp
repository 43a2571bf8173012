#pragma once

#include <QEventLoop>

#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace ov::testing {

// Runs a task to its end on a local event loop and gives its result.
template <class T>
T await(QCoro::Task<T>&& task) {
    std::optional<T> result;
    QEventLoop loop;
    auto finish = [&](QCoro::Task<T> running) -> QCoro::Task<> {
        result.emplace(co_await std::move(running));
        loop.quit();
    };
    auto finishing = finish(std::move(task));
    if (!result) loop.exec();
    return *std::move(result);
}

inline void await(QCoro::Task<>&& task) {
    bool done = false;
    QEventLoop loop;
    auto finish = [&](QCoro::Task<> running) -> QCoro::Task<> {
        co_await std::move(running);
        done = true;
        loop.quit();
    };
    auto finishing = finish(std::move(task));
    if (!done) loop.exec();
}

}  // namespace ov::testing
