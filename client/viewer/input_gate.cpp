/*
 * Offers input to the queue without waiting and, when a key or button transition does not fit,
 * hands the release of everything held to a spawned task. The two share releasing_ under mutex_:
 * send sets it and the task clears it.
 */
#include "client/viewer/input_gate.hpp"

#include <utility>
#include <vector>

#include "client/lib/runtime.hpp"

namespace ov::client::viewer {

void InputGate::send(QueueSender<proto::ViewerToHost>& queue, proto::InputEvent event) {
    std::lock_guard lock(mutex_);
    const bool transition = is_transition(event);
    if (transition && releasing_) return;
    switch (queue.try_push(proto::to_host::Input{event})) {
        case PushResult::pushed:
            // Recorded only after a successful push, so held_ follows what was queued for the
            // host.
            held_.sent(event);
            return;
        case PushResult::closed:
            return;
        case PushResult::full:
            break;
    }
    if (!transition || held_.empty()) return;
    releasing_ = true;
    // The task shares ownership of the gate, which must therefore already belong to a shared_ptr.
    Runtime::get().spawn("input releases", queue_releases(queue, held_.release_all(), shared_from_this()));
}

bool InputGate::releasing() const {
    std::lock_guard lock(mutex_);
    return releasing_;
}

asio::awaitable<void> InputGate::queue_releases(QueueSender<proto::ViewerToHost> queue,
                                                std::vector<proto::InputEvent> releases,
                                                std::shared_ptr<InputGate> gate) {
    for (proto::InputEvent& release : releases) {
        proto::ViewerToHost message = proto::to_host::Input{std::move(release)};
        // False once the connection's writer is gone: nothing is held any more.
        if (!co_await queue.async_push(std::move(message))) break;
    }
    // Locked only after the last wait, so send is never blocked while a release waits for room.
    std::lock_guard lock(gate->mutex_);
    gate->releasing_ = false;
}

}  // namespace ov::client::viewer
