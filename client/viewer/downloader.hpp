#pragma once

#include <asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <string_view>

#include "client/files/free_space.hpp"
#include "client/lib/bounded_queue.hpp"
#include "client/viewer/download_batch.hpp"
#include "client/viewer/download_event.hpp"
#include "client/viewer/session_flags.hpp"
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
    // Only the sizes seen in listings are read, for progress totals.
    std::shared_ptr<SessionFlags> flags;
    // How long a batch waits for the host to say whether it shares files.
    std::chrono::steady_clock::duration availability_wait = std::chrono::seconds(5);
    // How much the disk of a batch's folder can still take.
    files::FreeSpace free_space = files::disk_free_space;
};

// The session's download worker: runs one batch at a time (later ones wait
// in order), requests its files one after another, writes each into the
// batch's folder through a partial file, acknowledges what it has written,
// reports progress and ends every batch with one `on_download_finished`.
// A file that the host announces larger than the listing showed it, or that
// the disk cannot take, is refused before any of its bytes is written.
// A cancel stops the running batch, deletes its partial file and discards
// the batches waiting. Ends, reporting nothing more, when a queue closes.
asio::awaitable<void> run_downloader(DownloaderInputs inputs);

}  // namespace ov::client::viewer
