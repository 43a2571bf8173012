#pragma once

#include <asio/awaitable.hpp>

#include "client/lib/bounded_queue.hpp"
#include "client/share/share_command.hpp"
#include "client/share/share_context.hpp"

namespace ov::client::share {

// The shared-folder task of one session: answers listings, sends one
// download at a time in chunks paced by the viewer's acknowledgements, and
// reports the names of completed downloads to the application once it has
// been idle for `report_delay`. Commands are handled strictly in order, and
// before any chunk. Ends when the command queue is closed and drained, or
// when the bulk queue is closed; completed names not yet reported are
// reported then.
asio::awaitable<void> run(ShareContext context, QueueReceiver<ShareCmd> commands);

}  // namespace ov::client::share
