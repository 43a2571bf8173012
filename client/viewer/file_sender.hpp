#pragma once

#include <asio/awaitable.hpp>

#include <chrono>
#include <memory>

#include "client/lib/bounded_queue.hpp"
#include "client/viewer/end_signal.hpp"
#include "client/viewer/host_file_event.hpp"
#include "client/viewer/host_reads.hpp"
#include "client/viewer/lane_writes.hpp"
#include "client/viewer/outgoing_files.hpp"
#include "client/viewer/ping_log.hpp"
#include "client/viewer/viewer_delegate.hpp"
#include "proto/framing/stream.hpp"
#include "proto/messages/peer.hpp"

namespace ov::client::viewer {

inline constexpr std::string_view upload_cancelled = "Envío cancelado";
inline constexpr std::string_view host_needs_update_text =
    "El otro equipo necesita actualizar Orvane para recibir archivos";

// Bytes of a file per `FileChunk`: as many as a host takes in one.
inline constexpr std::size_t upload_chunk_size = proto::max_file_chunk_bytes;

struct FileSenderInputs {
    std::shared_ptr<ViewerDelegate> delegate;
    // The application's batches and cancels.
    QueueReceiver<FileCmd> commands;
    // The host's file replies, from the session loop.
    QueueReceiver<HostFileEvent> events;
    // Every message of the worker goes through this one-place lane to the
    // session writer, which serves it last.
    QueueSender<proto::ViewerToHost> lane;
    // How far the session stream's transport has got with what was written
    // to it; none for a stream that takes bytes straight to the peer.
    std::shared_ptr<const proto::SendProgress> transport;
    // How long a batch waits for the host's answer to the file probe.
    std::chrono::steady_clock::duration limits_wait = std::chrono::seconds(5);
    // The way around the lane for `FileCancel`, which never waits for room.
    QueueSender<proto::ViewerToHost> cancels;
    // How long a file being sent may go without its bytes delivered, or
    // without the answer the host owes it.
    std::chrono::steady_clock::duration transfer_stall = std::chrono::seconds(15);
    // Fires when the session ends; the batch it cuts short reports its reason.
    EndSignal session_end;
    // The session's pings and their echoes, what became of the messages
    // put in the lane, and what the session's reader has had from the host.
    std::shared_ptr<const PingLog> pings;
    std::shared_ptr<LaneWrites> lane_writes;
    std::shared_ptr<const HostReads> reads{};
};

// The session's upload worker: sends the queued batches one after another,
// each file offered, then streamed in chunks under a send window, then
// confirmed by the host, reporting progress at each file's start and end and
// at most every 100 ms between, and ending each batch with one
// `on_files_finished`. A file fails its batch once the transport has
// delivered none of its bytes for `transfer_stall`, once the host has owed
// it an answer for `transfer_stall`, or, while the host saves it, once the
// host's session has stopped answering, as transfer_watch::UploadWatch
// judges it. A cancel, seen whenever the worker waits for the host, stops
// the running batch and drops the queued ones; the host is told without
// waiting for room. Ends when a queue or the lane closes or the session
// ends: the running batch then reports the session's reason as its failure,
// unless the viewer has let the session go.
asio::awaitable<void> run_file_sender(FileSenderInputs inputs);

}  // namespace ov::client::viewer
