#pragma once

#include <QObject>

#include <memory>
#include <utility>

namespace ov::app {

namespace detail {

// What a task slot shares with the task it started.
class CancelState : public QObject {
    Q_OBJECT

public:
    bool cancelled = false;

signals:
    void cancelledChanged();
};

}  // namespace detail

// Whether the task that holds it has been replaced or its owner torn down.
// A task checks it after every co_await and ends quietly once it is set.
// Main thread only. A default token is never cancelled.
class CancelToken {
public:
    CancelToken() = default;

    bool isCancelled() const { return state_ && state_->cancelled; }

    // Calls `onCancel` later, from the event loop, if the token is cancelled
    // while `context` lives.
    template <class F>
    QMetaObject::Connection whenCancelled(QObject* context, F&& onCancel) const {
        if (!state_) return {};
        return QObject::connect(state_.get(), &detail::CancelState::cancelledChanged, context,
                                std::forward<F>(onCancel), Qt::QueuedConnection);
    }

private:
    friend class TaskSlot;
    static CancelToken create();
    void cancel() const;

    std::shared_ptr<detail::CancelState> state_;
};

}  // namespace ov::app
