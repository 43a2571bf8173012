/*
 * Starts the session's shared-folder task on the first listing or download request and from then
 * on passes commands into its queue.
 */
#include "client/share/share_worker.hpp"

#include <asio/use_awaitable.hpp>

#include "client/lib/runtime.hpp"
#include "client/share/share_task.hpp"

namespace ov::client::share {

asio::awaitable<void> ShareWorker::send(ShareCmd command) {
    if (!commands_) {
        if (std::holds_alternative<AckCmd>(command) || std::holds_alternative<CancelCmd>(command)) co_return;
        auto [sender, receiver] =
            make_bounded_queue<ShareCmd>(command_capacity, {command_byte_limit, &command_bytes});
        // The context moves into the task, so it can start only once; commands_ stays set even
        // after the task has ended.
        ShareContext context = std::move(*context_);
        context_.reset();
        Runtime::get().spawn("shared-folder worker", run(std::move(context), std::move(receiver)));
        commands_.emplace(std::move(sender));
    }
    // A closed queue (the task has ended) drops the command.
    (void)co_await commands_->async_push(std::move(command), asio::use_awaitable);
}

}  // namespace ov::client::share
