#pragma once

#include <asio/awaitable.hpp>

#include <memory>

#include "client/lib/bounded_queue.hpp"
#include "proto/framing/framing.hpp"
#include "proto/framing/stream.hpp"

namespace ov::client {

// One frame from the viewer as read, still sealed.
using ViewerFrame = Result<proto::FrameBody>;

// Reads the viewer's frames one after another and hands each, still sealed,
// to the session loop, waiting while the loop has not taken the previous
// one. Ends after handing on the end of the stream or a read failure, or
// when the loop has gone. Reading runs apart from the loop so that the loop
// can wait for a frame and for a request to end at once without abandoning
// a read, and so that the next frame is read while the loop opens one.
asio::awaitable<void> read_viewer(std::shared_ptr<proto::RecvStream> recv, QueueSender<ViewerFrame> frames);

}  // namespace ov::client
