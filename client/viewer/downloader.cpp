/*
 * Receives batches of files from the host in one coroutine, one file at a time, with the disk work
 * done on the blocking pool. `run` takes a batch and calls `get_batch`, which waits until the
 * host's offer is known and then calls `get_file` for each file; how that ended travels back up as
 * a BatchEnd, and `finish` cleans up and reports. Waits for commands and host events go through
 * `next_event`, which also queues new batches and notes offers. Jobs for the pool capture copies
 * and the shared inbox, not the Downloader, so its members stay with the coroutine.
 */
#include "client/viewer/downloader.hpp"

#include <sodium.h>

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <deque>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "client/files/inbox.hpp"
#include "client/lib/runtime.hpp"
#include "client/viewer/delegate_events.hpp"
#include "client/viewer/report_pace.hpp"
#include "client/viewer/transfer_watch.hpp"
#include "client/viewer/worker_wait.hpp"

namespace ov::client::viewer {
namespace {

namespace to_host = proto::to_host;
namespace ev = download_event;
using Clock = std::chrono::steady_clock;

// Errors of a wait come back as values in a tuple instead of being thrown.
constexpr auto wait_token = asio::experimental::as_tuple(asio::use_awaitable);
constexpr std::string_view not_sharing =
    "El otro equipo no comparte sus archivos (está desactivado en sus ajustes)";
constexpr std::string_view too_old = "El otro equipo necesita actualizar Orvane para enviar archivos";
constexpr std::string_view cancelled_text = "Descarga cancelada";
// A file whose data stopped coming.
constexpr std::string_view stalled_text = "El archivo ha llegado incompleto";
// Chunks already waiting are written together, at most this many per trip
// to the blocking pool.
constexpr std::size_t chunks_per_write = 16;

// The text for a file this side could not receive.
std::string inbox_text(const files::Refusal& refusal) {
    // Two refusals have a text of their own, and the rest share the general one. The room needed
    // is added only when the refusal carries it.
    switch (refusal.kind) {
        case proto::FileRefusal::NoSpace:
            return refusal.room_needed ? files::with_room_needed(files::no_space_here, *refusal.room_needed)
                                       : std::string(files::no_space_here);
        case proto::FileRefusal::Incomplete:
            return "El archivo ha llegado incompleto";
        default:
            return "No se ha podido guardar el archivo en este equipo";
    }
}

// The text after the last "/", or all of `path`.
std::string display_name_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What is known of the host's offer. It outlives a batch, so only a batch that starts while it is
// Unknown has to wait for it.
enum class Availability { Unknown, Sharing, NotSharing, TooOld };

// What a wait of the downloader brought.
struct Cancelled {};
// A queue has closed or the session has ended.
struct Closed {};
struct TimedOut {};
// A new batch was put in the queue; the running one goes on.
struct Started {};
using Next = std::variant<DownloadEvent, Cancelled, Closed, TimedOut, Started>;

// How a batch ended; a text for a failure.
using BatchEnd = std::variant<std::monostate, Cancelled, Closed, std::string>;

// The running batch.
struct BatchState {
    DownloadBatch batch;
    std::uint32_t count = 0;
    // Files saved whole, not bytes.
    std::uint32_t received = 0;
    // The id of a file the host may still be sending. It is set once the request is queued and
    // cleared when the host refuses the file or the file is saved; if it is still set when the
    // batch ends, `run` sends a cancel for it.
    std::optional<std::uint32_t> requested;
    // Shared with the jobs on the blocking pool, each of which holds its own reference.
    std::shared_ptr<files::Inbox> inbox;
    // Starts as the sum of the listed sizes and is corrected as the host announces each file.
    std::uint64_t total = 0;
    // Bytes of the files already saved; the current file's are added only for reports.
    std::uint64_t done = 0;
    std::string display_name;
    std::uint32_t index = 0;
};

// Members here last for the whole session, while BatchState holds what belongs to one batch.
// `pace_` is the exception: it is restarted for each batch.
class Downloader {
public:
    explicit Downloader(DownloaderInputs inputs) : in_(std::move(inputs)) {}

    asio::awaitable<void> run() {
        for (;;) {
            if (queue_.empty()) {
                // Without a deadline, so an idle worker sleeps until something comes. A cancel
                // that arrives now has nothing to stop and is dropped.
                Next next = co_await next_event(std::nullopt);
                if (std::holds_alternative<Closed>(next)) co_return;
                continue;  // a batch arrived, or something not meant for an idle worker
            }
            BatchState state;
            state.inbox = std::make_shared<files::Inbox>(in_.free_space);
            state.batch = std::move(queue_.front());
            queue_.pop_front();
            state.count = static_cast<std::uint32_t>(state.batch.files.size());

            BatchEnd end = co_await get_batch(state);
            if (std::holds_alternative<Closed>(end)) {
                std::optional<std::string> reason = co_await reason_to_report(in_.session_end, in_.commands);
                if (!reason) co_return;
                auto finishing = finish(state, std::move(reason));
                co_await std::move(finishing);
                co_return;
            }
            std::optional<std::string> error;
            if (std::holds_alternative<Cancelled>(end)) {
                // The cancel also covers batches that `next_event` queued while this one ran.
                queue_.clear();
                error = std::string(cancelled_text);
            } else if (auto* text = std::get_if<std::string>(&end)) {
                error = std::move(*text);
            }
            // Still set after a cancel, a stall or a refusal on this side. After a saved file or
            // the host's own refusal it is empty, and no cancel is sent.
            if (state.requested) {
                // Never waited for: a full queue means the host reads nothing.
                proto::ViewerToHost cancel = to_host::DownloadCancel{*state.requested};
                if (in_.outgoing.try_push(std::move(cancel)) == PushResult::closed) co_return;
            }
            auto finishing = finish(state, std::move(error));
            co_await std::move(finishing);
        }
    }

private:
    // Deletes the partial file and reports the batch's end.
    asio::awaitable<void> finish(BatchState& state, std::optional<std::string> error) {
        // A progress report still held back must not reach the application after the batch's end.
        pace_.drop();
        auto cleanup = blocking([inbox = state.inbox] {
            inbox->discard();
            (void)inbox->take_batch();
            // `blocking` keeps the result in an optional, so the job has to return some value.
            return true;
        });
        // Awaited before the report, so the cleanup is over when the application hears of the end.
        co_await std::move(cleanup);
        // A batch of three whose last file fails reports 2 received of 3 with the error's text; a
        // complete one reports no error.
        notify(*in_.delegate, "on_download_finished", &ViewerDelegate::on_download_finished, state.received,
               state.count, state.batch.folder, error);
    }

    // Waits for the next event or command; when both are ready a coin picks
    // one. A new batch is queued (and reported as `Started`); what the host
    // offers is noted before the event is handed back. A progress report the
    // pace held back goes out while it waits. The session's end closes.
    asio::awaitable<Next> next_event(std::optional<Clock::time_point> deadline) {
        asio::steady_timer timer(co_await asio::this_coro::executor);
        for (;;) {
            // Drawn anew on each look, so a steady flow from the host cannot keep a cancel waiting
            // behind it for good, nor the other way round.
            const bool commands_first = randombytes_uniform(2) == 0;
            for (int pass = 0; pass < 2; ++pass) {
                // Both sources get one look. With commands_first true, pass 0 tries the commands
                // and pass 1 the events; with false, the order is reversed.
                if ((pass == 0) == commands_first) {
                    if (std::optional<DownloadCmd> command = in_.commands.try_pop())
                        co_return take(std::move(*command));
                } else if (std::optional<DownloadEvent> event = take_event()) {
                    if (auto* host = std::get_if<ev::Host>(&*event)) note_offer(host->offer);
                    co_return std::move(*event);
                }
            }
            // Reached only when neither queue gave anything, so input found waiting is handed out
            // before the end or the deadline is.
            if (in_.commands.closed() || in_.events.closed() || in_.session_end.ended()) co_return Closed{};
            const Clock::time_point now = Clock::now();
            if (deadline && now >= *deadline) co_return TimedOut{};
            // Its result is not needed: the loop looks at everything again.
            co_await wait_for_input(timer, in_.commands, in_.events, in_.session_end, pace_, deadline);
        }
    }

    Next take(DownloadCmd command) {
        if (std::holds_alternative<CancelDownload>(command)) return Cancelled{};
        queue_.push_back(std::move(std::get<StartDownload>(command).batch));
        return Started{};
    }

    // Sharing and TooOld replace whatever was known, so a host that starts sharing later is
    // noticed; NotSharing only fills in an Unknown.
    void note_offer(ev::Offer offer) {
        switch (offer) {
            case ev::Offer::Sharing:
                availability_ = Availability::Sharing;
                break;
            case ev::Offer::TooOld:
                availability_ = Availability::TooOld;
                break;
            case ev::Offer::NotSharing:
                // A shared root announced earlier stands.
                if (availability_ == Availability::Unknown) availability_ = Availability::NotSharing;
                break;
        }
    }

    asio::awaitable<BatchEnd> get_batch(BatchState& state) {
        // Fixed once for the whole wait, so other events and newly queued batches do not prolong
        // it.
        const Clock::time_point deadline = Clock::now() + in_.availability_wait;
        while (availability_ == Availability::Unknown) {
            Next next = co_await next_event(deadline);
            if (std::holds_alternative<Cancelled>(next)) co_return Cancelled{};
            if (std::holds_alternative<Closed>(next)) co_return Closed{};
            // Silence counts as a host too old to answer. The verdict stays for later batches
            // until an offer from the host replaces it.
            if (std::holds_alternative<TimedOut>(next)) availability_ = Availability::TooOld;
        }
        if (availability_ == Availability::NotSharing) co_return std::string(not_sharing);
        if (availability_ == Availability::TooOld) co_return std::string(too_old);

        // A file without a listed size counts as 0 until the host announces it.
        for (const DownloadBatch::File& file : state.batch.files) state.total += file.listed.value_or(0);
        pace_.restart();

        for (std::uint32_t i = 0; i < state.count; ++i) {
            state.index = i;
            // `get_file` works on references into `state`, which lives in `run`'s frame until the
            // batch is finished.
            const DownloadBatch::File& file = state.batch.files[i];
            auto one = get_file(state, file.path, file.listed);
            BatchEnd end = co_await std::move(one);
            // The first file that fails ends the batch; the files after it are not requested.
            if (!std::holds_alternative<std::monostate>(end)) co_return end;
        }
        co_return std::monostate{};
    }

    // Requests one file and receives it whole; `listed` is its size in the
    // listing that showed it, if one did.
    asio::awaitable<BatchEnd> get_file(BatchState& state, const std::string& path,
                                       std::optional<std::uint64_t> listed) {
        state.display_name = display_name_of(path);
        // Shows the new file's name before the host has answered.
        progress(state, state.done, true);

        // Ids are not reused from file to file, so late messages of an earlier file fail the id
        // checks below and are passed over.
        const std::uint32_t id = next_id_++;
        proto::ViewerToHost request = to_host::Download{id, path};
        if (!co_await send(std::move(request))) co_return Closed{};
        // Set only after the request was accepted, so no cancel names a file the host was never
        // asked for.
        state.requested = id;

        // Steps at the last of the file sent either way, which the host answers.
        transfer_watch::AnswerWatch watch(in_.pings, in_.transport, in_.reads, in_.transfer_stall,
                                          Clock::now());
        // Waits are cut into slices of this length so that the watch is consulted even when
        // nothing arrives. A TimedOut slice only goes round the loop.
        const Clock::duration look = transfer_watch::look_period(in_.transfer_stall);
        std::uint64_t size = 0;
        for (bool started = false; !started;) {
            if (watch.overdue(Clock::now())) co_return std::string(stalled_text);
            Next next = co_await next_event(Clock::now() + look);
            if (auto end = batch_end(state, id, next)) co_return std::move(*end);
            // `event_of` gives null for anything but a host event, and get_if on null gives null.
            auto* start = std::get_if<ev::Start>(event_of(next));
            if (!start || start->id != id) continue;
            watch.stepped(Clock::now());
            size = start->size;
            if (listed && size > *listed) co_return std::string(changed_since_listed);
            // Replaces the listed size by the announced one. With one file listed at 100 and one
            // unlisted, total starts at 100; announced at 80 and 50, they make it 80, then 130.
            // Adding before subtracting keeps the unsigned sum from dipping below zero.
            state.total = state.total + size - listed.value_or(0);
            auto offering = blocking([inbox = state.inbox, folder = state.batch.folder,
                                      announced = std::move(*start), index = state.index,
                                      count = state.count] {
                return inbox->offer(folder, announced.id, announced.name, announced.size, index, count).name;
            });
            Result<std::string, files::Refusal> offered = co_await std::move(offering);
            // `requested` stays set here, as with the stall and the changed size, so the host is
            // told to stop.
            if (!offered.ok()) co_return inbox_text(offered.error());
            started = true;
        }

        for (;;) {
            if (watch.overdue(Clock::now())) co_return std::string(stalled_text);
            Next next = co_await next_event(Clock::now() + look);
            if (auto end = batch_end(state, id, next)) co_return std::move(*end);
            DownloadEvent* event = event_of(next);
            if (auto* chunk = event ? std::get_if<ev::Chunk>(event) : nullptr; chunk && chunk->id == id) {
                std::vector<ev::Chunk> chunks;
                chunks.push_back(std::move(*chunk));
                take_waiting_chunks(id, chunks);
                // Taken before the chunks are moved into the job. A last chunk at offset 4096 with
                // 1024 bytes gives 5120, counted within this file.
                const std::uint64_t reached = chunks.back().offset + chunks.back().data.size();
                auto writing = blocking(
                    [inbox = state.inbox, pieces = std::move(chunks)] { return write(*inbox, pieces); });
                Written written = co_await std::move(writing);
                // Sent before the refusal is looked at, so the chunks written ahead of it are
                // still acknowledged.
                for (const std::uint64_t offset : written.acks) {
                    proto::ViewerToHost ack = to_host::DownloadAck{id, offset};
                    if (!co_await send(std::move(ack))) co_return Closed{};
                }
                if (written.refusal) co_return inbox_text(*written.refusal);
                progress(state, state.done + reached, false);
                // Counted from here, after the write and the acknowledgements, so this side's own
                // disk time is not held against the host.
                watch.stepped(Clock::now());
            } else if (auto* end = event ? std::get_if<ev::End>(event) : nullptr; end && end->id == id) {
                auto ending = blocking([inbox = state.inbox, id] { return inbox->end(id); });
                Result<files::Inbox::Saved, files::Refusal> saved = co_await std::move(ending);
                if (!saved.ok()) co_return inbox_text(saved.error());
                // The file is whole, so a batch that ends from here on has nothing to cancel.
                state.requested.reset();
                // The last acknowledgement names the full announced size.
                proto::ViewerToHost ack = to_host::DownloadAck{id, size};
                if (!co_await send(std::move(ack))) co_return Closed{};
                ++state.received;
                state.done += size;
                // Sent past the pace, so each saved file shows its final count.
                progress(state, state.done, true);
                co_return std::monostate{};
            }
        }
    }

    // The end of the batch that `next` brings: a cancel, closed queues, or
    // the host's refusal of file `id`.
    static std::optional<BatchEnd> batch_end(BatchState& state, std::uint32_t id, Next& next) {
        if (std::holds_alternative<Cancelled>(next)) return BatchEnd(Cancelled{});
        if (std::holds_alternative<Closed>(next)) return BatchEnd(Closed{});
        DownloadEvent* event = event_of(next);
        auto* done = event ? std::get_if<ev::Done>(event) : nullptr;
        // A timeout, a newly queued batch, or an event that is not this file's refusal leaves the
        // batch running.
        if (!done || done->id != id) return std::nullopt;
        // The host has already given the file up, so it needs no cancel.
        state.requested.reset();
        return BatchEnd(std::move(done->message));
    }

    static DownloadEvent* event_of(Next& next) { return std::get_if<DownloadEvent>(&next); }

    // The host's next event: one held back by `take_waiting_chunks` first.
    std::optional<DownloadEvent> take_event() {
        // The held event came before everything still in the queue, so it goes first; the exchange
        // empties the slot.
        if (held_) return std::exchange(held_, std::nullopt);
        return in_.events.try_pop();
    }

    // Adds the chunks of file `id` that are already waiting, up to
    // `chunks_per_write` in all; the first other event is held back.
    void take_waiting_chunks(std::uint32_t id, std::vector<ev::Chunk>& chunks) {
        // Stops once an event is held, as later chunks would overtake it. With chunk, chunk, End
        // waiting, both chunks join this write and End is the next event handled.
        while (chunks.size() < chunks_per_write && !held_) {
            std::optional<DownloadEvent> event = in_.events.try_pop();
            if (!event) return;
            auto* chunk = std::get_if<ev::Chunk>(&*event);
            if (chunk && chunk->id == id) {
                chunks.push_back(std::move(*chunk));
            } else {
                held_ = std::move(event);
            }
        }
    }

    // What writing chunks gave: the acknowledgements due, in order, and the
    // refusal that stopped the writing, if one did.
    struct Written {
        std::vector<std::uint64_t> acks;
        std::optional<files::Refusal> refusal;
    };

    // Runs on the blocking pool, hence static. It stops at the first refusal and keeps the
    // acknowledgements gathered until then.
    static Written write(files::Inbox& inbox, const std::vector<ev::Chunk>& chunks) {
        Written written;
        for (const ev::Chunk& chunk : chunks) {
            Result<std::optional<std::uint64_t>, files::Refusal> taken =
                inbox.chunk(chunk.id, chunk.offset, chunk.data);
            if (!taken.ok()) {
                written.refusal = std::move(taken).error();
                break;
            }
            // The inbox decides when one is due; a chunk may be taken without any.
            if (*taken) written.acks.push_back(**taken);
        }
        return written;
    }

    // Reports progress; a chunk's report at the pace's pace.
    void progress(BatchState& state, std::uint64_t received, bool always) {
        // Everything is copied in, because the pace may run the report later, when `state` has
        // moved on.
        auto report = [delegate = in_.delegate, name = state.display_name, index = state.index,
                       count = state.count, received, total = state.total] {
            notify(*delegate, "on_download_progress", &ViewerDelegate::on_download_progress, name, index,
                   count, received, total);
        };
        pace_.offer(std::move(report), always);
    }

    // Waits for room for `message`; false once the queue to the host is
    // closed or the session has ended.
    asio::awaitable<bool> send(proto::ViewerToHost message) {
        using namespace asio::experimental::awaitable_operators;
        // Racing the session's end keeps a full queue from holding the worker after the session is
        // over.
        auto sent = co_await (in_.outgoing.async_push(std::move(message), wait_token) ||
                              in_.session_end.async_wait(wait_token));
        // Index 1 is the session's end.
        if (sent.index() != 0) co_return false;
        auto [error, accepted] = std::get<0>(sent);
        co_return !error && accepted;
    }

    // Runs file-system work on the runtime's blocking pool.
    template <class F>
    static asio::awaitable<std::invoke_result_t<F>> blocking(F work) {
        using R = std::invoke_result_t<F>;
        // The job owns its captures, so nothing in it refers to the caller's frame.
        auto job = [work = std::move(work)]() mutable { return std::optional<R>(work()); };
        auto running = Runtime::get().run_blocking(std::move(job));
        std::optional<R> result = co_await std::move(running);
        co_return std::move(*result);
    }

    DownloaderInputs in_;
    ReportPace pace_;  // of the running batch
    // Batches waiting, in the order asked for; the running one has been moved out.
    std::deque<DownloadBatch> queue_;
    // At most one event, read from the queue too early by `take_waiting_chunks`.
    std::optional<DownloadEvent> held_;
    Availability availability_ = Availability::Unknown;
    // Counts on across batches.
    std::uint32_t next_id_ = 1;
};

}  // namespace

asio::awaitable<void> run_downloader(DownloaderInputs inputs) {
    // Lives in this coroutine's frame, and so for as long as `run` does.
    Downloader downloader(std::move(inputs));
    co_await downloader.run();
}

}  // namespace ov::client::viewer
