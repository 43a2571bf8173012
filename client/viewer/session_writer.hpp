#pragma once

#include <asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>

#include "client/lib/bounded_queue.hpp"
#include "client/viewer/lane_writes.hpp"
#include "client/viewer/ping_log.hpp"
#include "proto/base/error.hpp"
#include "proto/crypto/sealing.hpp"
#include "proto/framing/stream.hpp"
#include "proto/messages/peer.hpp"

namespace ov::client::viewer {

// Everything the one task that writes to the host owns.
struct WriterInputs {
    proto::Sealer sealer;
    // The connection's outgoing queue: the application's messages.
    QueueReceiver<proto::ViewerToHost> queue;
    // The upload worker's one-place lane, served last.
    QueueReceiver<proto::ViewerToHost> lane;
    // Shared with the session, so that it outlives a write the writer
    // still has in flight when the session ends.
    std::shared_ptr<proto::SendStream> stream;
    // Told of a failed write, so that the session ends with it.
    std::function<void(Error)> failed;
    std::chrono::steady_clock::duration ping_period = std::chrono::seconds(1);
    // Where each ping written is noted.
    std::shared_ptr<PingLog> pings;
    // Closed when the session ends: the writer then writes nothing more.
    StopSignal stop;
    // Told when each write from the lane begins and ends; none when nothing
    // watches the upload's writes.
    std::shared_ptr<LaneWrites> lane_writes{};
};

// Seals and writes the session's messages, one at a time: whatever the queue
// holds first, then a ping when one is due, then file data from the lane
// when its turn comes (`FileDataTurn`), so that everything else overtakes
// file data and is not held behind much of it. The first ping is the file
// probe; later ones carry the time since the process started. Pings missed
// during a slow write go out back to back afterwards. Ends after writing
// `Close`, when the queue closes, when told to stop, or at the first
// failure, always waiting for the write in flight and then finishing the
// stream; messages still queued then are never sent. It is never cut off
// mid-write: a write that cannot go on fails as the connection under it
// closes, and the writer ends with it.
asio::awaitable<void> run_writer(WriterInputs inputs);

}  // namespace ov::client::viewer
