#include "client/viewer/file_sender.hpp"

#include <fcntl.h>
#include <sodium.h>

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "client/files/chunk_reader.hpp"
#include "client/files/free_space.hpp"
#include "client/files/refusal.hpp"
#include "client/files/window.hpp"
#include "client/lib/runtime.hpp"
#include "client/viewer/delegate_events.hpp"
#include "client/viewer/report_pace.hpp"
#include "client/viewer/send_watch.hpp"
#include "client/viewer/transfer_watch.hpp"
#include "client/viewer/worker_wait.hpp"
#include "client/wake/unique_fd.hpp"

namespace ov::client::viewer {
namespace {

using Clock = std::chrono::steady_clock;
namespace to_host = proto::to_host;

constexpr auto wait_token = asio::experimental::as_tuple(asio::use_awaitable);
// Chunks read from the file per trip to the blocking pool.
constexpr std::size_t chunks_per_read = 16;

// What the host said about receiving files, for the whole session.
struct Unknown {};
struct TooOld {};
using HostLimits = std::variant<Unknown, TooOld, file_event::HostLimits>;

// What a wait for the host gives besides a reply.
struct Cancelled {};
struct Closed {};
struct BatchQueued {};
using Next = std::variant<HostFileEvent, Cancelled, Closed, BatchQueued>;

// How a batch ended.
struct BatchEnd {
    enum class Kind { done, cancelled, failed, closed };
    Kind kind = Kind::done;
    std::string error;
};

BatchEnd failed(std::string_view text) {
    return {BatchEnd::Kind::failed, std::string(text)};
}

// The running batch.
struct Batch {
    std::vector<Outgoing> files;
    std::uint32_t count = 0;
    std::uint32_t sent = 0;                // files the host saved
    std::optional<std::uint32_t> offered;  // offered, neither saved nor failed
    std::uint64_t total = 0;
    std::uint64_t done = 0;  // bytes of the saved files
    files::Window window;
};

// What the host's refusal of a file of `size` bytes reads: the host's text,
// and for a disk without room the room that file needs there at least, the
// file and what the host keeps free.
std::string refusal_text_of(const file_event::Failed& refused, std::uint64_t size) {
    if (refused.refusal != proto::FileRefusal::NoSpace) return refused.message;
    return files::with_room_needed(files::refusal_text(proto::FileRefusal::NoSpace), files::room_for(size));
}

// The file a reply is about; none for the limits.
std::optional<std::uint32_t> file_of(const HostFileEvent& event) {
    return std::visit(
        [](const auto& reply) -> std::optional<std::uint32_t> {
            if constexpr (std::is_same_v<std::decay_t<decltype(reply)>, file_event::Limits>) {
                return std::nullopt;
            } else {
                return reply.id;
            }
        },
        event);
}

class FileSender {
public:
    explicit FileSender(FileSenderInputs inputs) : in_(std::move(inputs)) {}

    asio::awaitable<void> run() {
        for (;;) {
            while (waiting_.empty()) {
                auto next = co_await next_event(std::nullopt);
                // Idle: a cancel means nothing, replies are dropped (limits are kept).
                if (next && std::holds_alternative<Closed>(*next)) co_return;
            }
            Batch batch;
            batch.files = std::move(waiting_.front());
            waiting_.pop_front();
            batch.count = static_cast<std::uint32_t>(batch.files.size());

            BatchEnd end = co_await send_batch(batch);
            if (end.kind == BatchEnd::Kind::closed) {
                std::optional<std::string> reason = co_await reason_to_report(in_.session_end, in_.commands);
                if (reason) finish(batch, std::move(reason));
                co_return;
            }
            std::optional<std::string> error;
            if (end.kind == BatchEnd::Kind::cancelled) {
                waiting_.clear();
                error = std::string(upload_cancelled);
            } else if (end.kind == BatchEnd::Kind::failed) {
                error = std::move(end.error);
            }
            if (batch.offered) {
                // Past the lane and never waited for: a full queue means the
                // host reads nothing. The host drops what still comes of the file.
                proto::ViewerToHost cancel = to_host::FileCancel{*batch.offered};
                if (in_.cancels.try_push(std::move(cancel)) == PushResult::closed) co_return;
            }
            finish(batch, std::move(error));
        }
    }

private:
    void finish(const Batch& batch, std::optional<std::string> error) {
        pace_.drop();
        notify(*in_.delegate, "on_files_finished", &ViewerDelegate::on_files_finished, batch.sent,
               batch.count, error);
    }

    // Takes what is ready, either queue first at random. A batch is queued
    // and reported as such; a cancel or a reply is given.
    std::optional<Next> take_ready() {
        const bool commands_first = randombytes_uniform(2) == 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == commands_first) {
                if (std::optional<FileCmd> command = in_.commands.try_pop()) {
                    if (std::holds_alternative<file_cmd::Cancel>(*command)) return Next{Cancelled{}};
                    waiting_.push_back(std::move(std::get<file_cmd::Send>(*command).files));
                    return Next{BatchQueued{}};
                }
            } else if (std::optional<HostFileEvent> event = in_.events.try_pop()) {
                if (auto* limits = std::get_if<file_event::Limits>(&*event)) {
                    if (limits->known) {
                        host_limits_ = *limits->known;
                    } else {
                        host_limits_ = TooOld{};
                    }
                }
                return Next{std::move(*event)};
            }
        }
        return std::nullopt;
    }

    // The next command or reply; nothing once `deadline` has passed. A
    // progress report the pace held back goes out while it waits.
    asio::awaitable<std::optional<Next>> next_event(std::optional<Clock::time_point> deadline) {
        asio::steady_timer timer(co_await asio::this_coro::executor);
        for (;;) {
            if (std::optional<Next> next = take_ready()) co_return next;
            if (in_.commands.closed() || in_.events.closed() || in_.session_end.ended())
                co_return Next{Closed{}};
            if (deadline && Clock::now() >= *deadline) co_return std::nullopt;
            co_await wait_for_input(timer, in_.commands, in_.events, in_.session_end, pace_, deadline);
        }
    }

    // The next cancel, end of a queue or reply, while a batch runs: batches
    // that arrive meanwhile wait their turn.
    asio::awaitable<std::optional<Next>> wait_host(std::optional<Clock::time_point> deadline = std::nullopt) {
        for (;;) {
            std::optional<Next> next = co_await next_event(deadline);
            if (!next || !std::holds_alternative<BatchQueued>(*next)) co_return next;
        }
    }

    // False when the lane is closed or the session has ended.
    asio::awaitable<bool> send_msg(proto::ViewerToHost message) {
        using namespace asio::experimental::awaitable_operators;
        // Counted first, so that the writer never finishes more than were queued.
        in_.lane_writes->queued();
        auto sent = co_await (in_.lane.async_push(std::move(message), wait_token) ||
                              in_.session_end.async_wait(wait_token));
        if (sent.index() != 0) co_return false;
        auto [error, accepted] = std::get<0>(sent);
        co_return !error && accepted;
    }

    // Reports progress; between a file's start and end at the pace's pace.
    void progress(const Batch& batch, std::uint32_t index, std::uint64_t bytes, bool at_once = true) {
        auto report = [delegate = in_.delegate, name = batch.files[index].name, index, count = batch.count,
                       bytes, total = batch.total] {
            notify(*delegate, "on_files_progress", &ViewerDelegate::on_files_progress, name, index, count,
                   bytes, total);
        };
        pace_.offer(std::move(report), at_once);
    }

    // Whether the batch may start: the host's limits, waited for until the
    // deadline when not yet known. Gives how the batch ends when it may not.
    asio::awaitable<std::optional<BatchEnd>> check_limits(const Batch& batch) {
        const Clock::time_point deadline = Clock::now() + in_.limits_wait;
        while (std::holds_alternative<Unknown>(host_limits_)) {
            std::optional<Next> next = co_await wait_host(deadline);
            if (!next)
                host_limits_ = TooOld{};
            else if (std::holds_alternative<Cancelled>(*next))
                co_return BatchEnd{BatchEnd::Kind::cancelled, {}};
            else if (std::holds_alternative<Closed>(*next))
                co_return BatchEnd{BatchEnd::Kind::closed, {}};
        }
        if (std::holds_alternative<TooOld>(host_limits_)) co_return failed(host_needs_update_text);
        const auto& limits = std::get<file_event::HostLimits>(host_limits_);
        if (limits.refusal) co_return failed(files::refusal_text(*limits.refusal));
        for (const Outgoing& file : batch.files) {
            if (file.size > limits.limit) co_return failed(file_too_large);
        }
        co_return std::nullopt;
    }

    // A reply for the file `id` that ends the wait, or how the batch ends;
    // `watch` tells when the host has stopped taking the file. Replies for
    // other files are dropped.
    struct Reply {
        std::optional<HostFileEvent> event;
        std::optional<BatchEnd> end;
    };
    asio::awaitable<Reply> reply_for(Batch& batch, std::uint32_t id, transfer_watch::UploadWatch& watch) {
        const Clock::duration look = transfer_watch::look_period(in_.transfer_stall);
        for (;;) {
            if (watch.stalled(Clock::now())) co_return Reply{{}, failed(host_stopped_reading)};
            std::optional<Next> next = co_await wait_host(Clock::now() + look);
            if (!next) continue;
            if (std::holds_alternative<Cancelled>(*next))
                co_return Reply{{}, BatchEnd{BatchEnd::Kind::cancelled, {}}};
            if (std::holds_alternative<Closed>(*next))
                co_return Reply{{}, BatchEnd{BatchEnd::Kind::closed, {}}};
            HostFileEvent& event = std::get<HostFileEvent>(*next);
            if (auto* refused = std::get_if<file_event::Failed>(&event); refused && refused->id == id) {
                batch.offered.reset();
                // Files go one at a time: the one refused follows those saved.
                co_return Reply{{}, failed(refusal_text_of(*refused, batch.files[batch.sent].size))};
            }
            if (file_of(event) == id) {
                watch.answered(Clock::now());
                co_return Reply{std::move(event), std::nullopt};
            }
        }
    }

    asio::awaitable<BatchEnd> send_batch(Batch& batch) {
        if (std::optional<BatchEnd> refused = co_await check_limits(batch)) co_return std::move(*refused);
        for (const Outgoing& file : batch.files) batch.total += file.size;
        pace_.restart();
        for (std::uint32_t index = 0; index < batch.count; ++index) {
            auto sending = send_file(batch, index);
            if (std::optional<BatchEnd> end = co_await std::move(sending)) co_return std::move(*end);
        }
        co_return BatchEnd{};
    }

    // Sends one file; how the batch ends when it does not go on.
    asio::awaitable<std::optional<BatchEnd>> send_file(Batch& batch, std::uint32_t index) {
        const Outgoing& file = batch.files[index];
        const std::uint32_t id = next_id_++;
        progress(batch, index, batch.done);

        proto::ViewerToHost offer = to_host::FileOffer{id, file.name, file.size, index, batch.count};
        if (!co_await send_msg(std::move(offer))) co_return BatchEnd{BatchEnd::Kind::closed, {}};
        batch.offered = id;
        transfer_watch::UploadWatch watch(in_.pings, in_.lane_writes, in_.reads, in_.transfer_stall,
                                          Clock::now());
        for (;;) {
            Reply reply = co_await reply_for(batch, id, watch);
            if (reply.end) co_return std::move(reply.end);
            if (std::holds_alternative<file_event::Ack>(*reply.event)) break;
        }

        auto open_file = [path = file.path] { return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)); };
        auto opening = Runtime::get().run_blocking(std::move(open_file));
        UniqueFd opened = co_await std::move(opening);
        if (!opened) co_return failed(unreadable_file);
        files::ChunkReader reader(std::move(opened), file.size, upload_chunk_size, chunks_per_read);

        batch.window.start_file();
        while (!reader.at_end()) {
            while (!batch.window.may_send()) {
                Reply reply = co_await reply_for(batch, id, watch);
                if (reply.end) co_return std::move(reply.end);
                if (auto* ack = std::get_if<file_event::Ack>(&*reply.event)) {
                    if (batch.window.acked(ack->offset, Clock::now(), files::waiting_in(in_.transport.get())))
                        progress(batch, index, batch.done + batch.window.acked_offset(), false);
                }
            }
            auto reading = reader.next();
            Result<files::ReadChunk, std::string> read = co_await std::move(reading);
            if (!read.ok()) co_return failed(unreadable_file);
            proto::ViewerToHost chunk = to_host::FileChunk{id, read->offset, std::move(read->data)};
            if (!co_await send_msg(std::move(chunk))) co_return BatchEnd{BatchEnd::Kind::closed, {}};
            batch.window.sent(reader.offset(), Clock::now());
        }

        proto::ViewerToHost end = to_host::FileEnd{id};
        if (!co_await send_msg(std::move(end))) co_return BatchEnd{BatchEnd::Kind::closed, {}};
        watch.saving(Clock::now());
        for (std::uint64_t acked = batch.window.acked_offset();;) {
            Reply reply = co_await reply_for(batch, id, watch);
            if (reply.end) co_return std::move(reply.end);
            if (auto* ack = std::get_if<file_event::Ack>(&*reply.event)) {
                acked = std::max(acked, std::min(ack->offset, file.size));
                progress(batch, index, batch.done + acked, false);
            } else if (std::holds_alternative<file_event::Saved>(*reply.event)) {
                break;
            }
        }
        batch.offered.reset();
        ++batch.sent;
        batch.done += file.size;
        progress(batch, index, batch.done);
        co_return std::nullopt;
    }

    FileSenderInputs in_;
    ReportPace pace_;  // of the running batch
    std::deque<std::vector<Outgoing>> waiting_;
    HostLimits host_limits_;
    std::uint32_t next_id_ = 1;
};

}  // namespace

asio::awaitable<void> run_file_sender(FileSenderInputs inputs) {
    FileSender sender(std::move(inputs));
    co_await sender.run();
}

}  // namespace ov::client::viewer
