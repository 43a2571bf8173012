#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include <asio/awaitable.hpp>

#include "client/lib/bounded_queue.hpp"
#include "client/viewer/held_input.hpp"
#include "proto/messages/peer.hpp"

namespace ov::client::viewer {

// Puts the viewer's input events into a connection's queue without waiting,
// and never lets a full queue leave a key or button held on the host. Moves
// and scrolls are dropped when the queue is full. When a key or button
// transition finds it full, everything the host holds is released: those
// releases wait for room in a task of their own, and transitions offered
// meanwhile are dropped, since the releases cover what they would change.
class InputGate : public std::enable_shared_from_this<InputGate> {
public:
    void send(QueueSender<proto::ViewerToHost>& queue, proto::InputEvent event);

    // True while releases wait for room in the queue.
    bool releasing() const;

private:
    static asio::awaitable<void> queue_releases(QueueSender<proto::ViewerToHost> queue,
                                                std::vector<proto::InputEvent> releases,
                                                std::shared_ptr<InputGate> gate);

    mutable std::mutex mutex_;
    HeldInput held_;
    bool releasing_ = false;
};

}  // namespace ov::client::viewer
