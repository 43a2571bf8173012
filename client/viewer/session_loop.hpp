#pragma once

#include <asio/awaitable.hpp>

#include <memory>
#include <string>

#include "client/lib/bounded_queue.hpp"
#include "client/viewer/download_batch.hpp"
#include "client/viewer/outgoing_files.hpp"
#include "client/viewer/session_flags.hpp"
#include "client/viewer/viewer_delegate.hpp"
#include "client/viewer/viewer_timing.hpp"
#include "proto/base/result.hpp"
#include "proto/crypto/session_keys.hpp"
#include "proto/framing/stream.hpp"
#include "proto/messages/peer.hpp"

namespace ov::client::viewer {

// The receiving ends of one connection's queues, handed from `connect`
// through the attempt to the session.
struct Queues {
    // The outgoing messages, read by the session writer.
    QueueReceiver<proto::ViewerToHost> outgoing;
    // The viewer's download batches and cancels, for the downloader.
    QueueReceiver<DownloadCmd> downloads;
    // The workers' own way into `outgoing`.
    QueueSender<proto::ViewerToHost> downloader_outgoing;
    // The application's batches and cancels, read by the upload worker.
    QueueReceiver<FileCmd> files;
};

// How a connection ended without an error: the reason for the user.
struct SessionEnd {
    std::string reason;
};

struct SessionInputs {
    std::unique_ptr<proto::SendStream> send;
    std::unique_ptr<proto::RecvStream> recv;
    proto::SessionKeys keys;
    std::shared_ptr<ViewerDelegate> delegate;
    Queues queues;
    std::shared_ptr<SessionFlags> flags;
    // A direct connection to the host rather than the server's relay.
    bool direct = false;
    ViewerTiming timing;
};

// The viewer's side of an established session: starts the writer and the
// upload worker, then reads
// the host's sealed messages one by one, each within the silence limit,
// until the host closes, the stream ends or something fails. The first
// message, even one that does not decode, reports `on_connected`. A failed
// write ends the session too, and so does a stream that has taken nothing for
// the stall limit while something waited for it. At the end, the transfers
// it cuts short report its reason as their failure (for about a second at
// most) before it returns. Runs on a strand.
asio::awaitable<Result<SessionEnd>> run_session(SessionInputs inputs);

}  // namespace ov::client::viewer
