#include "client/viewer/session_loop.hpp"

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "client/lib/runtime.hpp"
#include "client/lib/session_close.hpp"
#include "client/lib/task_handle.hpp"
#include "client/viewer/byte_budget.hpp"
#include "client/viewer/delegate_events.hpp"
#include "client/viewer/download_event.hpp"
#include "client/viewer/downloader.hpp"
#include "client/viewer/end_signal.hpp"
#include "client/viewer/file_sender.hpp"
#include "client/viewer/host_file_event.hpp"
#include "client/viewer/host_messages.hpp"
#include "client/viewer/host_reads.hpp"
#include "client/viewer/host_silence.hpp"
#include "client/viewer/ping_log.hpp"
#include "client/viewer/send_watch.hpp"
#include "client/viewer/session_writer.hpp"
#include "proto/framing/framing.hpp"

namespace ov::client::viewer {
namespace {

constexpr std::string_view no_answer = "el otro equipo no ha respondido";
constexpr std::string_view not_responding = "conexión perdida: el otro equipo no responde";
constexpr std::string_view unverified = "No se pudo verificar la identidad del otro equipo";
constexpr std::string_view lost = "conexión perdida";

// Host file replies waiting for the upload worker. It takes them only
// between chunks, so a full queue makes the loop, and with it the host, wait.
constexpr std::size_t file_event_capacity = 256;
// What their texts may hold in all.
constexpr std::size_t file_event_bytes = 1024 * 1024;

using SealedRead = Result<proto::SealedRead<proto::HostToViewer>>;

// Download events waiting for the downloader; a downloader that falls behind
// holds the loop, and QUIC flow control then slows the host.
constexpr std::size_t download_event_capacity = 64;
// What their data may hold in all, waiting or being written.
constexpr std::size_t download_event_bytes = 4 * 1024 * 1024;

// How long the reader has past the silence limit to read what has arrived.
constexpr auto catch_up = std::chrono::milliseconds(500);
// How long the reader has to read why a host that stopped taking the
// viewer's stream ended the session: the host resets its own direction when
// the server has not taken its last words within 5 s, and a relayed viewer
// gets them well before that, or never.
constexpr auto host_words_wait = std::chrono::seconds(4);

// How long the workers have to report what the session's end cut short.
constexpr auto worker_grace = std::chrono::seconds(1);

// Runs `work` holding `running`, which goes when the work ends however it ends.
asio::awaitable<void> while_holding([[maybe_unused]] QueueSender<std::monostate> running,
                                    asio::awaitable<void> work) {
    co_await std::move(work);
}

// Where the session's end is reported from: each of the tasks that race in
// read_loop gives one, and the first one given ends the session.
using LoopEnd = std::optional<Result<SessionEnd>>;

// Where the session writer reports a failed write. The signal and the error
// belong to the loop's executor, which must be a strand: the report is
// posted there.
struct WriterFailure {
    WriterFailure(asio::any_io_executor executor, std::shared_ptr<const proto::SendProgress> transport)
        : signal(std::move(executor), asio::steady_timer::time_point::max()),
          transport(std::move(transport)) {}

    asio::steady_timer signal;  // never expires; cancelled on a failure
    std::optional<Error> error;
    // The progress of the stream written, when it has a transport.
    const std::shared_ptr<const proto::SendProgress> transport;
};

// What the reader is doing, for the silence watch; both run on the loop's
// strand. Silence counts only while the reader waits for the host: while it
// hands a message on, the host owes nothing.
struct Listening {
    bool heard = false;    // the host has said something
    bool waiting = false;  // the reader waits for the host's next message
    std::chrono::steady_clock::time_point waiting_since = std::chrono::steady_clock::now();
};

// Where the host's download and file replies go, and the byte budgets that
// bound what they hold.
struct WorkerFeeds {
    QueueSender<DownloadEvent> download_events;
    std::shared_ptr<ByteBudget> download_bytes;
    QueueSender<HostFileEvent> file_events;
    std::shared_ptr<ByteBudget> file_bytes;
};

// Reads until the host ends the session or a read fails. The host's download
// and file replies also go to the downloader and the upload worker, waiting
// for room, in their queue and in their byte budget.
asio::awaitable<LoopEnd> read_messages(SessionInputs& in, Listening& listening, WorkerFeeds& feeds,
                                       PingLog& pings, HostReads& reads) {
    HostMessages messages(*in.delegate, *in.flags);
    DownloadRouter downloads;
    for (;;) {
        listening.waiting = true;
        listening.waiting_since = std::chrono::steady_clock::now();
        reads.reading();
        SealedRead read = co_await proto::read_sealed_tolerant<proto::HostToViewer>(*in.recv, in.keys.opener);
        listening.waiting = false;
        reads.took();
        if (!read.ok()) {
            // Before the host has said anything, a frame that fails means the
            // keys do not match: the other side is not who it should be.
            if (!listening.heard) co_return Error(std::string(unverified));
            co_return std::move(read).error().context(std::string(lost));
        }
        if (std::holds_alternative<proto::StreamEnded>(*read))
            co_return SessionEnd{std::string(remote_closed_reason)};
        if (!listening.heard) {
            listening.heard = true;
            in.flags->connected.store(true);
            notify(*in.delegate, "on_connected", &ViewerDelegate::on_connected, in.direct, in.keys.code);
        }
        if (auto* message = std::get_if<proto::HostToViewer>(&*read)) {
            if (auto* echo = std::get_if<proto::to_viewer::Echo>(message))
                pings.echoed(echo->time_us, std::chrono::steady_clock::now());
            // A host that knows the file probe answers it with its limits.
            if (std::holds_alternative<proto::to_viewer::FileLimits>(*message))
                pings.echoed(proto::to_host::Ping::file_probe, std::chrono::steady_clock::now());
            if (std::optional<DownloadEvent> event = downloads.route(*message)) {
                keep_hold(*event, co_await feeds.download_bytes->take(held_bytes(*event)));
                // An ended downloader drops it.
                (void)co_await feeds.download_events.async_push(std::move(*event), asio::use_awaitable);
            }
            if (std::optional<HostFileEvent> event = host_file_event(*message)) {
                keep_hold(*event, co_await feeds.file_bytes->take(held_bytes(*event)));
                // A worker that has ended drops it.
                co_await feeds.file_events.async_push(std::move(*event), asio::use_awaitable);
            }
            if (auto reason = messages.handle(std::move(*message))) co_return SessionEnd{std::move(*reason)};
        }
    }
}

// How often the silence watch looks for signs of the host: a sign counts as
// come at the look that saw it.
std::chrono::steady_clock::duration look_period(std::chrono::steady_clock::duration silence) {
    return std::min<std::chrono::steady_clock::duration>(silence / 10, std::chrono::milliseconds(500));
}

// Why a host that stayed silent past the limit is given up.
std::string_view silence_text(const Listening& listening, const proto::SendProgress* transport) {
    if (!listening.heard) return no_answer;
    if (transport != nullptr && transport->held_at_credit()) return host_stopped_reading;
    return not_responding;
}

// Ends the session once the reader has waited for the host and nothing of it
// has come for `silence`'s limit, and `catch_up` more: a process that could
// not run for a while (stopped, or starved) sees its timers expire before it
// reads what arrived meanwhile, and the host's close waiting there ends the
// session as a close. A host silent while it holds the viewer's stream
// (`transport`) at its flow-control credit has stopped reading: its
// session ends so, whichever of the two rules saw it first.
asio::awaitable<LoopEnd> watch_silence(const Listening& listening, HostSilence silence,
                                       std::shared_ptr<const proto::SendProgress> transport) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    const auto period = look_period(silence.limit());
    // The silence that has been seen past the limit, if any.
    std::optional<std::chrono::steady_clock::time_point> overdue;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        const auto since = silence.since(listening.waiting_since, now);
        if (listening.waiting && now - since >= silence.limit()) {
            if (overdue == since) co_return Error(std::string(silence_text(listening, transport.get())));
            overdue = since;
            timer.expires_after(catch_up);
        } else if (listening.waiting) {
            timer.expires_at(std::min(now + period, since + silence.limit()));
        } else {
            timer.expires_after(period);
        }
        co_await timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    }
}

// Gives the reader `wait` (`catch_up` unless told) to take what has arrived
// before `end`, which a watch found, ends the session: a host's close read
// meanwhile ends it as a close, however the connection under it went.
asio::awaitable<LoopEnd> after_catch_up(Error end, std::chrono::steady_clock::duration wait = catch_up) {
    asio::steady_timer timer(co_await asio::this_coro::executor, wait);
    co_await timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    co_return std::move(end);
}

// Ends the session once the writer has failed. A host that asked for no more
// of the viewer's stream has ended the session, and its stream brings why
// after what is still on its way (through a relay, seconds of it): the
// reader has `host_end_wait` to take it.
asio::awaitable<LoopEnd> watch_writer(std::shared_ptr<WriterFailure> writer,
                                      std::chrono::steady_clock::duration host_end_wait) {
    while (!writer->error)
        co_await writer->signal.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    Error end = std::move(*writer->error).context(std::string(lost));
    const bool host_ended = writer->transport && writer->transport->stopped.load();
    co_return co_await after_catch_up(std::move(end), host_ended ? host_end_wait : catch_up);
}

// Ends the session once its stream has taken nothing for `limit` while
// something waited for it: the host has stopped reading.
asio::awaitable<LoopEnd> watch_stream(std::shared_ptr<SendWatch> watch,
                                      std::chrono::steady_clock::duration limit) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    const std::chrono::steady_clock::duration period =
        std::min<std::chrono::steady_clock::duration>(limit / 4, std::chrono::seconds(1));
    for (;;) {
        if (watch->stalled(std::chrono::steady_clock::now(), limit))
            co_return co_await after_catch_up(Error(std::string(host_stopped_reading)));
        timer.expires_after(period);
        co_await timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    }
}

// Reads until the session ends, the host's silence, the writer's failure and
// a stream the host no longer reads included. They race once for the whole
// session, not once per message.
asio::awaitable<Result<SessionEnd>> read_loop(SessionInputs& in, std::shared_ptr<WriterFailure> writer,
                                              std::shared_ptr<SendWatch> stream, WorkerFeeds& feeds,
                                              std::shared_ptr<PingLog> pings,
                                              std::shared_ptr<HostReads> reads, HostSilence silence) {
    using namespace asio::experimental::awaitable_operators;
    Listening listening;
    std::shared_ptr<const proto::SendProgress> transport = writer->transport;
    auto ended = co_await (read_messages(in, listening, feeds, *pings, *reads) ||
                           watch_silence(listening, std::move(silence), std::move(transport)) ||
                           watch_writer(std::move(writer), std::min<std::chrono::steady_clock::duration>(
                                                               in.timing.silence, host_words_wait)) ||
                           watch_stream(std::move(stream), in.timing.send_stall));
    co_return std::visit([](LoopEnd& end) { return std::move(*end); }, ended);
}

}  // namespace

asio::awaitable<Result<SessionEnd>> run_session(SessionInputs inputs) {
    auto writer_failure =
        std::make_shared<WriterFailure>(co_await asio::this_coro::executor, inputs.send->progress());
    auto report_failure = [writer_failure](Error error) {
        asio::post(writer_failure->signal.get_executor(),
                   [writer_failure, error = std::move(error)]() mutable {
                       writer_failure->error = std::move(error);
                       writer_failure->signal.cancel();
                   });
    };
    auto [lane, lane_out] = make_bounded_queue<proto::ViewerToHost>(1);
    auto [file_events, file_events_in] = make_bounded_queue<HostFileEvent>(file_event_capacity);
    auto [stop_writer, writer_stop] = make_bounded_queue<std::monostate>(1);
    auto pings = std::make_shared<PingLog>();
    std::shared_ptr<const proto::SendProgress> transport = inputs.send->progress();
    auto lane_writes = std::make_shared<LaneWrites>(transport);
    auto reads = std::make_shared<HostReads>(inputs.recv->progress());
    HostSilence silence(inputs.recv->progress(), transport, pings, inputs.timing.silence,
                        std::chrono::steady_clock::now());
    auto stream_watch = std::make_shared<SendWatch>(transport);
    inputs.send = std::make_unique<WatchedSendStream>(std::move(inputs.send), stream_watch);
    Runtime::get().spawn(
        "session writer",
        run_writer(WriterInputs{std::move(inputs.keys.sealer), std::move(inputs.queues.outgoing),
                                std::move(lane_out), std::move(inputs.send), std::move(report_failure),
                                inputs.timing.ping_period, pings, std::move(writer_stop), lane_writes}));
    // Closes once both workers have ended.
    auto [worker_running, workers_ended] = make_bounded_queue<std::monostate>(1);
    auto [end_of_uploads, uploads_end] = make_end_signal();
    TaskHandle uploads = TaskHandle::spawn(
        "file sender", while_holding(worker_running, run_file_sender(FileSenderInputs{
                                                         .delegate = inputs.delegate,
                                                         .commands = std::move(inputs.queues.files),
                                                         .events = std::move(file_events_in),
                                                         .lane = std::move(lane),
                                                         .transport = transport,
                                                         .limits_wait = inputs.timing.limits_wait,
                                                         .cancels = inputs.queues.downloader_outgoing,
                                                         .transfer_stall = inputs.timing.transfer_stall,
                                                         .session_end = std::move(uploads_end),
                                                         .pings = pings,
                                                         .lane_writes = std::move(lane_writes),
                                                         .reads = reads,
                                                     })));

    auto [download_events, download_receiver] = make_bounded_queue<DownloadEvent>(download_event_capacity);
    auto [end_of_downloads, downloads_end] = make_end_signal();
    TaskHandle downloader = TaskHandle::spawn(
        "downloader",
        while_holding(std::move(worker_running), run_downloader(DownloaderInputs{
                                                     .delegate = inputs.delegate,
                                                     .commands = std::move(inputs.queues.downloads),
                                                     .events = std::move(download_receiver),
                                                     .outgoing = std::move(inputs.queues.downloader_outgoing),
                                                     .availability_wait = inputs.timing.availability_wait,
                                                     .transfer_stall = inputs.timing.transfer_stall,
                                                     .session_end = std::move(downloads_end),
                                                     .pings = pings,
                                                     .transport = std::move(transport),
                                                     .reads = reads,
                                                 })));

    const auto executor = co_await asio::this_coro::executor;
    WorkerFeeds feeds{std::move(download_events), ByteBudget::make(executor, download_event_bytes),
                      std::move(file_events), ByteBudget::make(executor, file_event_bytes)};
    auto reading = read_loop(inputs, writer_failure, std::move(stream_watch), feeds, pings, std::move(reads),
                             std::move(silence));
    Result<SessionEnd> end = co_await std::move(reading);

    // The workers report the transfers cut short before the session's end is.
    const std::string reason = end.ok() ? end->reason : end.error().text();
    end_of_uploads.give(reason);
    end_of_downloads.give(reason);
    // The writer is told to stop rather than cut off: a file write behind it
    // refers to its stream. It ends once that write has gone, or has failed
    // as the connection under it closes.
    stop_writer.reset();
    using namespace asio::experimental::awaitable_operators;
    asio::steady_timer grace(executor, worker_grace);
    co_await (workers_ended.async_wait(asio::experimental::as_tuple(asio::use_awaitable)) ||
              grace.async_wait(asio::experimental::as_tuple(asio::use_awaitable)));
    downloader.abort();
    uploads.abort();
    inputs.flags->stop_playback();
    co_return end;
}

}  // namespace ov::client::viewer
