#pragma once

#include <asio/awaitable.hpp>

#include <cstddef>
#include <memory>

#include "client/host/file_answers.hpp"
#include "client/host/file_job.hpp"
#include "client/host/host_delegate.hpp"
#include "client/lib/bounded_queue.hpp"
#include "proto/messages/peer.hpp"

namespace ov::client {

// The way from one session's loop to its "orvane-files" thread, which starts
// with the session's first accepted offer and ends once this worker is
// dropped and the thread has worked through what was queued.
class FileWorker {
public:
    // Jobs waiting for the thread; a full queue stops the session from
    // reading the viewer, which slows the viewer down to the disk's pace.
    // A chunk holds at most `proto::max_file_chunk_bytes` (64 KiB), so the
    // queue never holds more than a few MiB.
    static constexpr std::size_t queue_capacity = 64;

    // `answers` is told of each acknowledgement queued on `out`.
    FileWorker(std::shared_ptr<HostDelegate> delegate, QueueSender<proto::HostToViewer> out,
               std::shared_ptr<FileAnswers> answers);

    // Queues `job`, waiting for room. Before the thread runs, only an offer
    // is taken (and starts it); anything else is dropped unanswered. An
    // offer the thread could not be started for is answered as a save
    // failure, and the next offer tries again.
    asio::awaitable<void> send(FileJob job);

    // Queues the viewer's chunk.
    asio::awaitable<void> send_chunk(proto::to_host::FileChunk chunk);

private:
    bool start_thread();

    std::shared_ptr<HostDelegate> delegate_;
    QueueSender<proto::HostToViewer> out_;
    std::shared_ptr<FileAnswers> answers_;
    QueueSender<FileJob> jobs_;  // empty until the thread runs
};

}  // namespace ov::client
