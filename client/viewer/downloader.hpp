#pragma once

#include <asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <string_view>

#include "client/files/free_space.hpp"
#include "client/lib/bounded_queue.hpp"
#include "client/viewer/download_batch.hpp"
#include "client/viewer/download_event.hpp"
#include "client/viewer/end_signal.hpp"
#include "client/viewer/host_reads.hpp"
#include "client/viewer/ping_log.hpp"
#include "client/viewer/viewer_delegate.hpp"
#include "proto/messages/peer.hpp"

namespace ov::client::viewer {

// The text of a file that the host announces larger than its listing showed.
inline constexpr std::string_view changed_since_listed =
    "El archivo ha cambiado en el otro equipo desde que abriste la carpeta. Vuelve a abrirla para "
    "descargarlo";

struct DownloaderInputs {
    std::shared_ptr<ViewerDelegate> delegate;
    // The viewer's batches and cancels.
    QueueReceiver<DownloadCmd> commands;
    // The host's download traffic, from the session loop.
    QueueReceiver<DownloadEvent> events;
    // The way to the host; every send waits for room.
    QueueSender<proto::ViewerToHost> outgoing;
    // How long a batch waits for the host to say whether it shares files.
    std::chrono::steady_clock::duration availability_wait = std::chrono::seconds(5);
    // How much the disk of a batch's folder can still take.
    files::FreeSpace free_space = files::disk_free_space;
    // How long a file being received may get nothing from the host once the
    // host owes it its data.
    std::chrono::steady_clock::duration transfer_stall = std::chrono::seconds(15);
    // Fires when the session ends; the batch it cuts short reports its reason.
    EndSignal session_end;
    // The session's pings and their echoes, the progress of the stream they
    // were written on (none without a transport), and what the session's
    // reader has had from the host.
    std::shared_ptr<const PingLog> pings;
    std::shared_ptr<const proto::SendProgress> transport{};
    std::shared_ptr<const HostReads> reads{};
};

// The session's download worker: runs one batch at a time (later ones wait
// in order), requests its files one after another, writes each into the
// batch's folder through a partial file, acknowledges what it has written,
// reports progress and ends every batch with one `on_download_finished`.
// A file that the host announces larger than the listings held when its
// batch was asked for showed it, or that the disk cannot take, is refused
// before any of its bytes is written.
// A file fails its batch once the host has owed it the answer to its last
// step (the request, an acknowledgement, the last of it that came) for
// `transfer_stall`, as transfer_watch::AnswerWatch judges it. The last
// progress of a burst of chunks is reported once the pace allows. A
// cancel, seen whenever the worker waits for the host, stops the running
// batch, deletes its partial file and discards the batches waiting; the host
// is told without waiting for room. Ends when a queue closes or the session
// ends: the running batch then reports the session's reason as its failure,
// unless the viewer has let the session go.
asio::awaitable<void> run_downloader(DownloaderInputs inputs);

}  // namespace ov::client::viewer
