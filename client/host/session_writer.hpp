#pragma once

#include <asio/awaitable.hpp>

#include <memory>
#include <variant>

#include "client/host/viewer_channel.hpp"
#include "client/lib/bounded_queue.hpp"
#include "proto/crypto/sealing.hpp"
#include "proto/framing/stream.hpp"
#include "proto/messages/peer.hpp"

namespace ov::client {

// What the writer of one viewer session owns.
struct WriterInputs {
    QueueReceiver<proto::HostToViewer> control;
    // Served only while the control queue has nothing ready.
    QueueReceiver<proto::HostToViewer> bulk;
    // Gets a failed write's error as an end request; its frame count is
    // lowered for each frame taken.
    std::shared_ptr<ViewerChannel> channel;
    // Shared with the session, which ends the stream if the writer cannot.
    std::shared_ptr<proto::SendStream> send;
    proto::Sealer sealer;
    // Closed when the session ends: the writer then writes nothing more.
    StopSignal stop;
};

// The only writer of a session: takes messages from the control queue, and
// from the bulk queue only when the control queue has nothing ready and the
// bulk message's turn has come (`BulkTurn`), and writes each one sealed. It
// stops when told to, when the control queue is closed, or at the first
// failure, which it hands to the session as an end request carrying the
// error's text. What is still queued is dropped; a session that told its
// viewer why it ended has its `Closed` written last, ahead of all that, and
// the stream finished after it. The sealer is wiped.
asio::awaitable<void> run_writer(WriterInputs inputs);

}  // namespace ov::client
