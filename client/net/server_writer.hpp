#pragma once

#include <memory>

#include "client/lib/bounded_queue.hpp"
#include "proto/framing/stream.hpp"
#include "proto/messages/signalling.hpp"

namespace ov::client {

// Starts the task that owns the send half of the signalling stream: it
// writes each queued message as one frame, in queue order. When every sender
// is gone (after what they queued has been written) or a write fails, it
// finishes the stream and ends, dropping the queue so that senders see it
// closed. It reports nothing: a broken stream shows up at its reader.
void spawn_writer(std::unique_ptr<proto::SendStream> send, QueueReceiver<proto::ClientToServer> queue);

}  // namespace ov::client
