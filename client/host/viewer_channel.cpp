#include "client/host/viewer_channel.hpp"

#include <asio/use_awaitable.hpp>

#include <optional>
#include <utility>

#include "client/lib/runtime.hpp"

namespace ov::client {

ViewerChannel::ViewerChannel(QueueSender<proto::HostToViewer> control, QueueSender<EndRequest> end)
    : control_(std::move(control)), end_(std::move(end)) {}

PushResult ViewerChannel::try_push(proto::HostToViewer message) {
    QueueSender<proto::HostToViewer> control;
    {
        std::lock_guard lock(mutex_);
        if (!control_) return PushResult::closed;
        control = control_;
    }
    return control.try_push(std::move(message));
}

void ViewerChannel::notify(proto::HostToViewer message) {
    {
        std::lock_guard lock(mutex_);
        if (!control_) return;
        notifications_.push_back(std::move(message));
        if (std::exchange(pumping_, true)) return;
    }
    // Started outside the lock: the task may begin at once on this thread.
    Runtime::get().spawn("viewer notifications", pump(shared_from_this()));
}

asio::awaitable<void> ViewerChannel::pump(std::shared_ptr<ViewerChannel> self) {
    for (;;) {
        std::optional<proto::HostToViewer> next;
        QueueSender<proto::HostToViewer> control;
        {
            std::lock_guard lock(self->mutex_);
            if (self->notifications_.empty() || !self->control_) {
                self->notifications_.clear();
                self->pumping_ = false;
                co_return;
            }
            next.emplace(std::move(self->notifications_.front()));
            self->notifications_.pop_front();
            control = self->control_;
        }
        // False when the writer is gone: the message is dropped.
        co_await control.async_push(std::move(*next), asio::use_awaitable);
    }
}

void ViewerChannel::request_end(EndRequest request) {
    QueueSender<EndRequest> end;
    {
        std::lock_guard lock(mutex_);
        if (!end_) return;
        end = end_;
    }
    // The latch holds one request: a full latch already holds the first.
    if (end.try_push(std::move(request)) == PushResult::pushed) end_requested_ = true;
}

void ViewerChannel::close() {
    std::lock_guard lock(mutex_);
    control_.reset();
    end_.reset();
    notifications_.clear();
}

}  // namespace ov::client
