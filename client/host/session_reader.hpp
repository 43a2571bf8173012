#pragma once

#include <asio/awaitable.hpp>

#include <memory>

#include "client/lib/bounded_queue.hpp"
#include "proto/crypto/sealing.hpp"
#include "proto/framing/framing.hpp"
#include "proto/framing/stream.hpp"
#include "proto/messages/peer.hpp"

namespace ov::client {

// One sealed frame from the viewer as the session loop receives it.
using ViewerRead = Result<proto::SealedRead<proto::ViewerToHost>>;

// Reads the viewer's sealed frames one after another and hands each to the
// session loop, waiting while the loop has not taken the previous one. Ends
// after handing on the end of the stream or a read failure, or when the loop
// has gone. Reading runs apart from the loop so that the loop can wait for
// a frame and for a request to end at once without abandoning a read.
asio::awaitable<void> read_viewer(std::unique_ptr<proto::RecvStream> recv, proto::Opener opener,
                                  QueueSender<ViewerRead> frames);

}  // namespace ov::client
