/*
 * Carries messages and end requests into one viewer session. A direct push tries the control queue
 * once, while notifications wait in a deque that a single pump task empties into that queue in
 * order. The mutex guards the senders and the deque, and is released before a queue is pushed to,
 * a task spawned or room awaited. A deque that would overflow becomes an end request, and closing
 * resets the senders, after which messages and end requests are refused or ignored.
 */
#include "client/host/viewer_channel.hpp"

#include <asio/use_awaitable.hpp>

#include <optional>
#include <utility>

#include "client/host/session_reasons.hpp"
#include "client/lib/runtime.hpp"
#include "proto/messages/codec.hpp"
#include "proto/messages/held_bytes.hpp"

namespace ov::client {
namespace {

// Kinds of notification whose newest value replaces a waiting older one.
bool newest_only(const proto::HostToViewer& message) {
    return std::holds_alternative<proto::to_viewer::Clipboard>(message) ||
           std::holds_alternative<proto::to_viewer::Displays>(message) ||
           std::holds_alternative<proto::to_viewer::Resolutions>(message);
}

constexpr std::size_t control_capacity = 32;
constexpr std::size_t control_byte_limit = 1024 * 1024;

std::size_t control_bytes(const proto::HostToViewer& message) {
    return std::holds_alternative<proto::to_viewer::Frame>(message) ? 0 : proto::held_bytes(message);
}

}  // namespace

std::pair<QueueSender<proto::HostToViewer>, QueueReceiver<proto::HostToViewer>> make_control_queue() {
    return make_bounded_queue<proto::HostToViewer>(control_capacity, {control_byte_limit, &control_bytes});
}

// Members are initialised in the order they are declared: `frames_in_transport` copies the pointer
// before `file_answers` takes it, so their declarations must keep that order.
ViewerChannel::ViewerChannel(QueueSender<proto::HostToViewer> control, QueueSender<EndRequest> end,
                             std::shared_ptr<const proto::SendProgress> transport)
    : frames_in_transport(transport),
      file_answers(std::make_shared<FileAnswers>(std::move(transport))),
      control_(std::move(control)),
      end_(std::move(end)) {}

PushResult ViewerChannel::try_push(proto::HostToViewer message) {
    QueueSender<proto::HostToViewer> control;
    {
        std::lock_guard lock(mutex_);
        if (!control_) return PushResult::closed;
        // The copy lets the push run outside the lock, even if `close` resets the member
        // meanwhile.
        control = control_;
    }
    return control.try_push(std::move(message));
}

void ViewerChannel::notify(proto::HostToViewer message) {
    // Measured before the message is moved, and outside the lock, since encoding a long text takes
    // time.
    const std::size_t bytes = proto::encode(message).size();
    Queued queued;
    {
        std::lock_guard lock(mutex_);
        queued = enqueue(std::move(message), bytes);
    }
    if (queued == Queued::over_limit) {
        request_end({std::string(viewer_stalled_reason), false});
    } else if (queued == Queued::pump_needed) {
        // Started outside the lock: the task may begin at once on this thread.
        Runtime::get().spawn("viewer notifications", pump(shared_from_this()));
    }
}

ViewerChannel::Queued ViewerChannel::enqueue(proto::HostToViewer message, std::size_t bytes) {
    if (!control_) return Queued::dropped;
    if (newest_only(message)) {
        // Reaches only what is still in the deque: one the pump has already taken goes out ahead
        // of the newer one.
        std::erase_if(notifications_, [this, &message](const Waiting& waiting) {
            if (waiting.message.index() != message.index()) return false;
            waiting_bytes_ -= waiting.bytes;
            return true;
        });
    }
    // One larger than the byte limit may wait alone: the writer judges its size.
    if (notifications_.size() >= max_waiting_notifications ||
        (!notifications_.empty() && waiting_bytes_ + bytes > max_waiting_notification_bytes)) {
        // With 3 MiB waiting, a further 2 MiB ends up here, while 5 MiB into an empty deque is
        // accepted. Emptying it leaves room for a later `Closed`.
        notifications_.clear();
        waiting_bytes_ = 0;
        return Queued::over_limit;
    }
    notifications_.push_back({std::move(message), bytes});
    waiting_bytes_ += bytes;
    // Only the caller that finds the flag unset starts a pump, so two never run at once and mix up
    // the order.
    return std::exchange(pumping_, true) ? Queued::behind_others : Queued::pump_needed;
}

asio::awaitable<void> ViewerChannel::pump(std::shared_ptr<ViewerChannel> self) {
    for (;;) {
        std::optional<proto::HostToViewer> next;
        QueueSender<proto::HostToViewer> control;
        {
            std::lock_guard lock(self->mutex_);
            // The flag is cleared under the same lock as the check, so a notification added
            // afterwards starts a new pump instead of waiting for one that has left.
            if (self->notifications_.empty() || !self->control_) {
                self->notifications_.clear();
                self->waiting_bytes_ = 0;
                self->pumping_ = false;
                co_return;
            }
            next.emplace(std::move(self->notifications_.front().message));
            self->waiting_bytes_ -= self->notifications_.front().bytes;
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

void ViewerChannel::end_and_tell(EndRequest request, std::string told) {
    request_end(std::move(request));
    {
        std::lock_guard lock(mutex_);
        // The first text stays, as the first end request does.
        if (told_.empty()) told_ = told;
    }
    notify(proto::to_viewer::Closed{std::move(told)});
}

std::string ViewerChannel::told() const {
    std::lock_guard lock(mutex_);
    return told_;
}

void ViewerChannel::close() {
    std::lock_guard lock(mutex_);
    // `told_` is kept, so `told` still answers after the close.
    control_.reset();
    end_.reset();
    notifications_.clear();
    waiting_bytes_ = 0;
}

}  // namespace ov::client
