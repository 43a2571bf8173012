/*
 * Carries file jobs from a session's coroutine to a detached thread that is started on demand. The
 * first offer makes start_thread create the queue and give its receiving end to write_files; send
 * then pushes that offer and later jobs through jobs_, suspending the coroutine while the queue is
 * full. Whether jobs_ is set is the only record that the thread was started.
 */
#include "client/host/file_worker.hpp"

#include <pthread.h>

#include <system_error>
#include <thread>
#include <utility>

#include "client/files/refusal.hpp"
#include "client/host/file_writer.hpp"
#include "proto/base/log.hpp"

namespace ov::client {

FileWorker::FileWorker(std::shared_ptr<HostDelegate> delegate, QueueSender<proto::HostToViewer> out,
                       std::shared_ptr<FileAnswers> answers)
    : delegate_(std::move(delegate)), out_(std::move(out)), answers_(std::move(answers)) {}

bool FileWorker::start_thread() {
    auto [sender, receiver] = make_bounded_queue<FileJob>(queue_capacity);
    try {
        std::thread thread(
            [delegate = delegate_, out = out_, answers = answers_, jobs = std::move(receiver)]() mutable {
                pthread_setname_np(pthread_self(), "orvane-files");
                write_files(std::move(delegate), std::move(out), std::move(answers), std::move(jobs));
            });
        thread.detach();
    } catch (const std::system_error& e) {
        log::error("file writer thread did not start", {{"error", e.what()}});
        return false;
    }
    // Set last, so a failed start leaves jobs_ empty and send can still tell that there is no
    // thread.
    jobs_ = std::move(sender);
    return true;
}

asio::awaitable<void> FileWorker::send(FileJob job) {
    if (!jobs_) {
        auto* offer = std::get_if<file_job::Offer>(&job);
        // Without a thread no offer has been taken, so a chunk, end or cancel has nothing to act
        // on.
        if (!offer) co_return;
        if (!start_thread()) {
            files::Refusal refusal = files::refusal(proto::FileRefusal::SaveFailed);
            proto::HostToViewer failed =
                proto::to_viewer::FileFailed{offer->id, refusal.kind, std::move(refusal.message)};
            co_await out_.async_push(std::move(failed), asio::use_awaitable);
            co_return;
        }
    }
    // False once the thread has gone: the job is dropped.
    co_await jobs_.async_push(std::move(job), asio::use_awaitable);
}

asio::awaitable<void> FileWorker::send_chunk(proto::to_host::FileChunk chunk) {
    FileJob job = file_job::Chunk{std::move(chunk.data), chunk.offset, chunk.id};
    co_await send(std::move(job));
}

}  // namespace ov::client
