#pragma once

#include <asio/awaitable.hpp>

#include <optional>

#include "client/lib/bounded_queue.hpp"
#include "client/share/share_command.hpp"
#include "client/share/share_context.hpp"

namespace ov::client::share {

// The shared-folder worker of one session. Idle until the viewer first asks
// for a listing or a download, which starts its task; dropping the worker
// closes the task's command queue, and the task ends once it has handled
// what was queued.
class ShareWorker {
public:
    static constexpr std::size_t command_capacity = 64;
    // What the paths of the queued commands may hold in all (beside one
    // more): sixteen of the longest a viewer may send.
    static constexpr std::size_t command_byte_limit = 64 * 1024;

    explicit ShareWorker(ShareContext context) : context_(std::move(context)) {}

    // Hands `command` to the task, waiting while its queue is full. An
    // acknowledgement or cancel reaching an idle worker has no download to
    // act on and is dropped; so is every command once the task has ended.
    asio::awaitable<void> send(ShareCmd command);

private:
    std::optional<ShareContext> context_;
    std::optional<QueueSender<ShareCmd>> commands_;
};

}  // namespace ov::client::share
