/*
 * Runs one session's shared-folder work as a single coroutine loop that takes commands from one
 * queue and puts replies into two others. A listing is read in a blocking job and answered on the
 * control queue. A download is opened, announced on the bulk queue and then sent one message at a
 * time as that queue has room. The acknowledgement that completes it moves its name into a list,
 * which goes to the delegate after an idle delay or when the loop ends. Each step is awaited to
 * its end before the next command is looked at.
 */
#include "client/share/share_task.hpp"

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <optional>
#include <utility>
#include <vector>

#include "client/host/delegate_call.hpp"
#include "client/lib/runtime.hpp"
#include "client/share/listing.hpp"
#include "client/share/open_file.hpp"
#include "client/share/outgoing.hpp"
#include "proto/base/log.hpp"

namespace ov::client::share {
namespace {

namespace out = proto::to_viewer;
using Clock = std::chrono::steady_clock;

// With as_tuple a failed or cancelled wait yields its error code as a value instead of throwing,
// so the loop just goes round and looks at the queues again.
constexpr auto wait_token = asio::experimental::as_tuple(asio::use_awaitable);
constexpr std::string_view cannot_open_folder = "No se ha podido abrir la carpeta";
constexpr std::string_view cannot_read = "El otro equipo no ha podido leer el archivo";

using ListResult = Result<std::vector<proto::RemoteEntry>, std::string>;
using OpenResult = Result<OpenedFile, std::string>;

class ShareTask {
public:
    ShareTask(ShareContext context, QueueReceiver<ShareCmd> commands)
        : context_(std::move(context)), commands_(std::move(commands)) {}

    asio::awaitable<void> run() {
        using namespace asio::experimental::awaitable_operators;
        asio::steady_timer timer(co_await asio::this_coro::executor);
        // The bulk queue had room at the last wait; this task is its only
        // sender, so the room stays until a command sends something.
        bool room = false;
        for (;;) {
            // The delay starts once names are waiting and no download is current. A deadline
            // already set is kept, so further listings do not push the report back.
            if (!outgoing_ && !names_.empty() && !deadline_) deadline_ = Clock::now() + context_.report_delay;
            // A command always comes first, before any chunk or report.
            if (std::optional<ShareCmd> command = commands_.try_pop()) {
                // Handling the command may fill the bulk queue, so room seen earlier no longer
                // counts.
                room = false;
                if (!co_await act_on(std::move(*command))) break;
                continue;
            }
            // Looked at only after try_pop found nothing, so commands queued before the close are
            // still handled.
            if (commands_.closed()) break;
            // A download that does not want to send leaves the loop waiting for commands, which is
            // also how acknowledgements arrive.
            const bool sending = outgoing_ && outgoing_->wants_to_send();
            if (sending && room) {
                room = false;
                if (!co_await send_next()) break;
                continue;
            }
            if (!sending && deadline_ && Clock::now() >= *deadline_) {
                report_names();
                continue;
            }
            if (sending) {
                // The first wait to finish cancels the other. Only index 1, the wait for room,
                // allows a send; after a command the next round starts at try_pop.
                auto ready = co_await (commands_.async_wait(wait_token) ||
                                       context_.bulk_tx.async_wait_room(wait_token));
                room = ready.index() == 1;
            } else if (deadline_) {
                // Either wake will do: the next round takes a command if there is one and
                // otherwise compares the clock with the deadline.
                timer.expires_at(*deadline_);
                co_await (commands_.async_wait(wait_token) || timer.async_wait(wait_token));
            } else {
                co_await commands_.async_wait(wait_token);
            }
        }
        // Every break leads here, so names still waiting for their deadline are reported at once.
        // A download not yet completed is dropped without being reported.
        report_names();
        outgoing_.reset();
    }

private:
    // Handles one command; false when the task must end.
    asio::awaitable<bool> act_on(ShareCmd command) {
        // A listing leaves the current download in place, but no chunk goes out until it has been
        // answered.
        if (auto* browse = std::get_if<BrowseCmd>(&command)) {
            auto answering = answer_browse(std::move(*browse));
            co_await std::move(answering);
            co_return true;
        }
        if (auto* download = std::get_if<DownloadCmd>(&command)) {
            auto starting = start(std::move(*download));
            co_return co_await std::move(starting);
        }
        if (auto* ack = std::get_if<AckCmd>(&command)) {
            // An acknowledgement with another id, such as that of a replaced download, is ignored.
            // The name joins the report only when acked returns true, and is taken before reset
            // destroys the object that holds it.
            if (outgoing_ && outgoing_->id() == ack->id && outgoing_->acked(ack->offset, Clock::now())) {
                names_.push_back(outgoing_->name());
                outgoing_.reset();
            }
            co_return true;
        }
        const auto& cancel = std::get<CancelCmd>(command);
        // A cancelled download is dropped without a message or a reported name; a late cancel for
        // an older id changes nothing.
        if (outgoing_ && outgoing_->id() == cancel.id) outgoing_.reset();
        co_return true;
    }

    asio::awaitable<void> answer_browse(BrowseCmd browse) {
        out::Listing listing{browse.req, std::move(browse.path), {}, std::nullopt};
        auto root = context_.root();
        if (!root.ok()) {
            listing.error = std::string(refusal_text(root.error(), context_.direct));
        } else {
            // The path is copied into the job because the reply still carries it.
            auto listing_job = list_blocking(std::move(*root), listing.path);
            std::optional<ListResult> listed = co_await std::move(listing_job);
            // No value means the job threw; an error inside the value comes from list, and its
            // text is passed on to the viewer.
            if (!listed) {
                listing.error = std::string(cannot_open_folder);
            } else if (!listed->ok()) {
                listing.error = std::move(*listed).error();
            } else {
                listing.entries = std::move(**listed);
            }
        }
        proto::HostToViewer message = std::move(listing);
        // A closed control queue drops the listing; the task goes on.
        (void)co_await context_.control_tx.async_push(std::move(message), asio::use_awaitable);
    }

    // Starts a download in place of the current one; false when the bulk
    // queue is closed.
    asio::awaitable<bool> start(DownloadCmd download) {
        // The current download ends here even if the new one is then refused or cannot be opened.
        // Clearing the deadline holds back names already completed, and the loop gives them a full
        // new delay once no download is current.
        outgoing_.reset();
        deadline_.reset();
        auto root = context_.root();
        if (!root.ok()) {
            proto::HostToViewer refused = refused_download(download.id, root.error());
            co_return co_await send_bulk(std::move(refused));
        }
        auto opening = open_blocking(std::move(*root), download.path);
        std::optional<OpenResult> opened = co_await std::move(opening);
        if (!opened || !opened->ok()) {
            // An empty `opened` has no error to take, so the general text is used.
            std::string text = opened ? std::move(*opened).error() : std::string(cannot_read);
            proto::HostToViewer failed = out::DownloadDone{download.id, std::nullopt, std::move(text)};
            co_return co_await send_bulk(std::move(failed));
        }
        OpenedFile& file = **opened;
        // Checked before anything is announced. A file of exactly the limit passes: with a limit
        // of 104857600, a file of 104857601 bytes is the first to be refused.
        if (file.size > context_.limit) {
            // Let go of the file first, since send_bulk may wait a long time for room.
            file.file.reset();
            proto::HostToViewer refused = refused_download(download.id, proto::FileRefusal::TooLarge);
            co_return co_await send_bulk(std::move(refused));
        }
        // Must come before the announcement is built, which moves file.name away.
        Outgoing started(download.id, file.name, std::move(file.file), file.size, context_.transport);
        proto::HostToViewer announce = out::DownloadStart{download.id, std::move(file.name), file.size};
        if (!co_await send_bulk(std::move(announce))) co_return false;
        // Set only after the start message is queued, so no chunk can come before it and a closed
        // queue leaves no current download.
        outgoing_.emplace(std::move(started));
        co_return true;
    }

    // A refusal carries both its code and its text, while a failure to open or read is sent with
    // text alone.
    proto::HostToViewer refused_download(std::uint32_t id, proto::FileRefusal refusal) const {
        return out::DownloadDone{id, refusal, std::string(refusal_text(refusal, context_.direct))};
    }

    // The bulk queue has room for the current download: its next message,
    // or its failure when control was withdrawn or the file cannot be read.
    // False when the bulk queue is closed.
    asio::awaitable<bool> send_next() {
        // Kept apart because the failure paths reset outgoing_ before they build their message.
        const std::uint32_t id = outgoing_->id();
        if (!context_.control()) {
            outgoing_.reset();
            co_return try_bulk(refused_download(id, proto::FileRefusal::NoControl));
        }
        auto reading = outgoing_->next_message();
        auto next = co_await std::move(reading);
        if (!next.ok()) {
            // The cause goes to the log only; the viewer gets a general text.
            log::warn("reading a file to send", {{"error", next.error()}});
            outgoing_.reset();
            co_return try_bulk(out::DownloadDone{id, std::nullopt, std::string(cannot_read)});
        }
        // Noted before the message is moved away. After a message that is not a chunk, outgoing_
        // stays set until an acknowledgement completes it.
        const bool chunk = std::holds_alternative<out::DownloadChunk>(*next);
        if (!try_bulk(std::move(*next))) co_return false;
        if (chunk) outgoing_->chunk_handed_over(Clock::now());
        co_return true;
    }

    // Waits for room in the bulk queue; false once it is closed.
    asio::awaitable<bool> send_bulk(proto::HostToViewer message) {
        // Unlike try_bulk this may suspend, which suits start, where no free place has been seen.
        co_return co_await context_.bulk_tx.async_push(std::move(message), asio::use_awaitable);
    }

    // Puts a message in the place found free; this task is the queue's only
    // sender, so the place is still free. False once the queue is closed.
    bool try_bulk(proto::HostToViewer message) {
        // A full queue would also give false and so end the task; call this only after the loop
        // has seen room.
        return context_.bulk_tx.try_push(std::move(message)) == PushResult::pushed;
    }

    void report_names() {
        deadline_.reset();
        if (names_.empty()) return;
        // names_ is emptied before the delegate is called, so no name is handed over twice.
        std::vector<std::string> names = std::exchange(names_, {});
        call_delegate("on_files_downloaded", [&] { context_.delegate->on_files_downloaded(names); });
    }

    // The blocking jobs' results are optional: none when the job itself failed.
    static asio::awaitable<std::optional<ListResult>> list_blocking(std::string root, std::string path) {
        // The job owns both strings, so it does not depend on the caller's. Its optional return
        // type lets guarded answer with an empty value when the job throws.
        auto job = [root = std::move(root), path = std::move(path)]() -> std::optional<ListResult> {
            return list(root, path);
        };
        auto running = Runtime::get().run_blocking(std::move(job));
        co_return co_await guarded(std::move(running));
    }

    static asio::awaitable<std::optional<OpenResult>> open_blocking(std::string root, std::string path) {
        auto job = [root = std::move(root), path = std::move(path)]() -> std::optional<OpenResult> {
            return open_file(root, path);
        };
        auto running = Runtime::get().run_blocking(std::move(job));
        co_return co_await guarded(std::move(running));
    }

    // Turns a std::exception from a job into an empty result, so that a failed listing or open
    // costs one error reply and not the whole task.
    template <class T>
    static asio::awaitable<std::optional<T>> guarded(asio::awaitable<std::optional<T>> job) {
        try {
            co_return co_await std::move(job);
        } catch (const std::exception& e) {
            log::warn("shared-folder job failed", {{"error", e.what()}});
            co_return std::nullopt;
        }
    }

    ShareContext context_;
    QueueReceiver<ShareCmd> commands_;
    // The current download, from its queued start message until it is completed, cancelled,
    // replaced or fails.
    std::optional<Outgoing> outgoing_;
    std::vector<std::string> names_;
    // When to report names_. Set only while no download is current and cleared when one is
    // requested, so a report never falls between two chunks.
    std::optional<Clock::time_point> deadline_;
};

}  // namespace

asio::awaitable<void> run(ShareContext context, QueueReceiver<ShareCmd> commands) {
    // The task object lives in this coroutine's frame and so outlasts the member coroutines that
    // use it.
    ShareTask task(std::move(context), std::move(commands));
    co_await task.run();
}

}  // namespace ov::client::share
