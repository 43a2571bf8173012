/*
 * Turns queued file jobs into inbox operations on one thread and passes the outcome to the viewer
 * and the application. write_files pops a job, std::visit picks the matching overload of on, and
 * that drives the inbox; replies leave through answer, refusals through failed and batches through
 * report. The inbox belongs to the writer on this thread's stack, so it is used without a lock. A
 * full outgoing queue blocks the thread, which lets the job queue fill up in turn.
 */
#include "client/host/file_writer.hpp"

#include <optional>
#include <utility>
#include <variant>

#include "client/files/inbox.hpp"
#include "client/host/delegate_call.hpp"

namespace ov::client {
namespace {

namespace out = proto::to_viewer;

class FileWriter {
public:
    FileWriter(std::shared_ptr<HostDelegate> delegate, QueueSender<proto::HostToViewer> out,
               std::shared_ptr<FileAnswers> answers)
        : delegate_(std::move(delegate)), out_(std::move(out)), answers_(std::move(answers)) {}

    void on(file_job::Offer& offer) {
        // An offer can close an earlier batch, which is reported before this offer is answered,
        // even when the offer itself is refused.
        files::Inbox::Offered offered =
            inbox_.offer(offer.folder, offer.id, offer.name, offer.size, offer.index, offer.count);
        report(std::move(offered.earlier_batch));
        if (offered.name.ok()) {
            answer(out::FileAck{offer.id, 0});
        } else {
            failed(offer.id, std::move(offered.name).error());
        }
    }

    void on(file_job::Chunk& chunk) {
        auto taken = inbox_.chunk(chunk.id, chunk.offset, chunk.data);
        if (!taken.ok()) {
            // An empty optional means the chunk was accepted but no acknowledgement is due for it.
            failed(chunk.id, std::move(taken).error());
        } else if (*taken) {
            answer(out::FileAck{chunk.id, **taken});
        }
    }

    void on(file_job::End& end) {
        auto saved = inbox_.end(end.id);
        if (!saved.ok()) {
            failed(end.id, std::move(saved).error());
            return;
        }
        // The viewer's answer is queued before the application callback runs, so a slow callback
        // does not hold it back.
        answer(out::FileSaved{end.id, saved->name});
        report(std::move(saved->batch));
    }

    void on(file_job::Cancel&) { finish_batch(); }

    // The file being received is dropped (its partial file deleted) and what
    // the batch saved so far is reported.
    void finish_batch() {
        inbox_.discard();
        report(inbox_.take_batch());
    }

private:
    void answer(proto::HostToViewer message) {
        // Counted before the push: otherwise the session's writer could count it as written first,
        // and delivered could miss an acknowledgement still waiting.
        if (FileAnswers::file_of(message)) answers_->queued();
        (void)out_.push_blocking(std::move(message));
    }

    // Answers the viewer. A file the disk had no room for is also told to
    // the application, as an error naming this computer's disk and the room
    // the file needs there.
    void failed(std::uint32_t id, files::Refusal refusal) {
        if (refusal.room_needed) {
            call_delegate("on_error", [&] {
                delegate_->on_error(files::with_room_needed(files::no_space_here, *refusal.room_needed));
            });
        }
        answer(out::FileFailed{id, refusal.kind, std::move(refusal.message)});
    }

    void report(std::optional<files::Batch> batch) {
        if (!batch) return;
        call_delegate("on_files_received",
                      [&] { delegate_->on_files_received(batch->folder, batch->names); });
    }

    std::shared_ptr<HostDelegate> delegate_;
    QueueSender<proto::HostToViewer> out_;
    std::shared_ptr<FileAnswers> answers_;
    files::Inbox inbox_;
};

}  // namespace

void write_files(std::shared_ptr<HostDelegate> delegate, QueueSender<proto::HostToViewer> out,
                 std::shared_ptr<FileAnswers> answers, QueueReceiver<FileJob> jobs) {
    FileWriter writer(std::move(delegate), std::move(out), std::move(answers));
    while (std::optional<FileJob> job = jobs.pop_blocking()) {
        std::visit([&](auto& step) { writer.on(step); }, *job);
    }
    writer.finish_batch();
}

}  // namespace ov::client
