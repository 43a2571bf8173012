/*
 * Checks a viewer session from the host's side of the wire: how it ends, what it writes and when,
 * and how file uploads answer to the host. Most tests start a SessionHarness, act as the host or
 * push into the session's queues, then compare the messages read back, the delegate's events and
 * the final result. The SessionWriter tests leave the session out and run run_writer directly on a
 * stream, with the queues prepared beforehand. Since the session runs on other threads, the tests
 * wait for a message or an event before taking a step that depends on it.
 */
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/use_future.hpp>

#include <chrono>
#include <future>
#include <thread>

#include "client/files/free_space.hpp"
#include "client/lib/runtime.hpp"
#include "client/viewer/file_sender.hpp"
#include "client/viewer/process_clock.hpp"
#include "client/viewer/session_loop.hpp"
#include "client/viewer/session_writer.hpp"
#include "proto/crypto/x25519.hpp"
#include "proto/framing/framing.hpp"
#include "testing/streams/memory_stream.hpp"
#include "testing/streams/small_frames_only.hpp"
#include "tests/client/files/scratch_folder.hpp"
#include "tests/client/viewer/recording_delegate.hpp"
#include "tests/client/viewer/session_harness.hpp"

namespace ov::client::viewer {
namespace {

using namespace std::chrono_literals;
namespace to_host = proto::to_host;
namespace to_viewer = proto::to_viewer;

using testing_session::agree;
using testing_session::AgreedKeys;
using testing_session::on_runtime;
using testing_session::SessionHarness;
using testing_session::sid;
using testing_session::start_on_runtime;

// The probe is a ping whose time field holds a reserved value instead of a time, so it can only be
// told apart by that value. A stream that ended, or another kind of message, counts as no probe.
bool is_probe(const std::optional<proto::ViewerToHost>& message) {
    const auto* ping = message ? std::get_if<to_host::Ping>(&*message) : nullptr;
    return ping != nullptr && ping->time_us == to_host::Ping::file_probe;
}

// Each case lets the host act on a running session, then checks the result, its text and whether
// the viewer ever counted as connected. The line between connected or not is the first frame that
// opens with the agreed keys, even one that does not decode.
TEST(ViewerSession, EndsAsTheHostEndsItWithTheRightTextAndConnectedState) {
    struct Case {
        const char* name;
        std::function<void(SessionHarness&)> host;
        bool ok;
        // Compared with the end's reason when the session ends well, and with the error's text
        // when it fails.
        std::string text;
        // Read after the end, so the flag is expected to keep its value once the session is over.
        bool connected;
    };
    const std::vector<Case> cases = {
        {"stream finished before any message", [](SessionHarness& h) { h.host_finishes(); }, true,
         "el equipo remoto cerró la sesión", false},
        {"closed as the very first message",
         [](SessionHarness& h) { h.host_writes(to_viewer::Closed{"otra persona se ha conectado"}); }, true,
         "otra persona se ha conectado", true},
        {"a first frame sealed with other keys",
         [](SessionHarness& h) {
             // The frame is well formed and holds a real message, but under a random key. As it is
             // the first one, the failure to open it is reported as a matter of identity.
             proto::Sealer stranger(proto::generate_secret());
             auto sealed = stranger.seal(proto::encode(proto::HostToViewer(to_viewer::ControlAllowed{true})));
             h.host_writes_raw(SessionHarness::framed(*sealed));
         },
         false, "No se pudo verificar la identidad del otro equipo", false},
        {"a tampered frame later",
         [](SessionHarness& h) {
             // This good frame connects the session first, so the damaged one after it gives the
             // text for tampering and not the one for identity.
             h.host_writes(to_viewer::ControlAllowed{true});
             auto sealed = h.host_sealer->seal(proto::encode(proto::HostToViewer(to_viewer::Clipboard{"x"})));
             // One flipped bit in the last byte leaves the length right, so the frame is read
             // whole and fails only when it is opened.
             sealed->back() ^= 1;
             h.host_writes_raw(SessionHarness::framed(*sealed));
         },
         false, "conexión perdida: la sesión no se pudo verificar (posible manipulación)", true},
        {"a first frame that does not decode still connects, and the session goes on",
         [](SessionHarness& h) {
             // Sealed correctly, so it proves the host's keys although its content is no message;
             // the Closed after it shows that reading went on.
             h.host_seals({0xff, 0x01});
             h.host_writes(to_viewer::Closed{"adiós"});
         },
         true, "adiós", true},
        {"a message of an unknown kind is skipped",
         [](SessionHarness& h) {
             h.host_writes(to_viewer::ControlAllowed{true});
             h.host_seals({22});
             h.host_finishes();
         },
         true, "el equipo remoto cerró la sesión", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionHarness h;
        h.start();
        c.host(h);
        auto end = h.end();
        ASSERT_TRUE(end.has_value());
        ASSERT_EQ(end->ok(), c.ok);
        EXPECT_EQ(end->ok() ? (*end)->reason : end->error().text(), c.text);
        EXPECT_EQ(h.flags->connected.load(), c.connected);
        const auto connected = h.delegate->of_kind("connected");
        // At most one report per session, however many frames came. It must hold before the first
        // element is read below.
        ASSERT_EQ(connected.size(), c.connected ? 1u : 0u);
        if (c.connected) {
            EXPECT_EQ(connected[0].text, h.code);
            EXPECT_TRUE(connected[0].flag);
        }
    }
}

// The same limit gives two texts: one for a host that never spoke, with no connected event, and
// one for a host that fell silent after its first message.
TEST(ViewerSession, SilenceEndsTheSessionWithTheTextOfItsPhase) {
    ViewerTiming timing;
    // Short enough for both sessions to end well within the five seconds that end() waits.
    timing.silence = 200ms;
    {
        SessionHarness h(timing);
        h.start();
        auto end = h.end();
        ASSERT_TRUE(end.has_value());
        ASSERT_FALSE(end->ok());
        EXPECT_EQ(end->error().text(), "el otro equipo no ha respondido");
        EXPECT_TRUE(h.delegate->of_kind("connected").empty());
    }
    {
        // Written before the start, so that the opening cannot run out of
        // time before the host's first message is there.
        SessionHarness h(timing);
        h.host_writes(to_viewer::ControlAllowed{true});
        h.start();
        auto end = h.end();
        ASSERT_TRUE(end.has_value());
        ASSERT_FALSE(end->ok());
        EXPECT_EQ(end->error().text(), "conexión perdida: el otro equipo no responde");
    }
}

TEST(ViewerSession, AFailedWriteEndsTheSessionWithItsError) {
    SessionHarness h;
    h.start();
    // Taking the probe off the stream first shows that it was written, so the failure set below
    // cannot hit it instead.
    EXPECT_TRUE(is_probe(h.host_reads()));
    h.host_writes(to_viewer::ControlAllowed{true});
    ASSERT_TRUE(h.delegate->wait_for("connected"));
    // The raw pointer is good only while the session owns the stream; the connected event just
    // awaited shows the session is up.
    h.viewer_send->fail_writes(Error("link down"));
    h.outgoing.try_push(to_host::KeyframeRequest{});
    auto end = h.end();
    ASSERT_TRUE(end.has_value());
    ASSERT_FALSE(end->ok());
    // The text is built in layers: the session's prefix, the step that failed, then the stream's
    // own error.
    EXPECT_EQ(end->error().text(), "conexión perdida: write message: link down");
}

TEST(ViewerSession, QueuedMessagesGoFirstThenTheProbeThenTimeStampedPings) {
    ViewerTiming timing;
    timing.ping_period = 150ms;
    SessionHarness h(timing);
    // Queued before the start, so it is there when the writer first looks; pushed later, it could
    // lose the race with the probe.
    h.outgoing.try_push(to_host::Input{proto::input::Key{4, true}});
    // Taken before the start, so any stamp the session makes must lie between this and the clock's
    // value when the ping is checked.
    const auto before = micros_since_process_start();
    h.start();
    EXPECT_EQ(h.host_reads(), proto::ViewerToHost(to_host::Input{proto::input::Key{4, true}}));
    EXPECT_TRUE(is_probe(h.host_reads()));
    const auto ping = h.host_reads();
    ASSERT_TRUE(ping && std::holds_alternative<to_host::Ping>(*ping));
    const auto stamp = std::get<to_host::Ping>(*ping).time_us;
    EXPECT_NE(stamp, to_host::Ping::file_probe);
    EXPECT_LE(stamp, micros_since_process_start());
    EXPECT_GE(stamp, before);

    // The host's echo of it comes back as a round trip.
    h.host_writes(to_viewer::Echo{stamp});
    auto rtt = h.delegate->wait_for("rtt");
    ASSERT_TRUE(rtt);
    // Over memory the round trip can be close to nothing, so only its sign is checked.
    EXPECT_GE(rtt->millis, 0.0);
}

// ---- Uploads against a host the test plays.

ViewerTiming upload_timing() {
    // With an hour between pings, the probe is the only one a test meets. The 300 ms are how long
    // a batch waits for the host's limits before it is given up, which keeps the silent case
    // quick.
    ViewerTiming timing;
    timing.ping_period = 1h;
    timing.limits_wait = 300ms;
    return timing;
}

// Files of one byte named f0.txt, f1.txt and so on, so offers can be predicted exactly. Tests
// declare the folder before the harness, so that the harness, destroyed first, ends the session
// while the files still exist.
file_cmd::Send batch_of(const ov::testing::ScratchFolder& folder, std::size_t files) {
    file_cmd::Send batch;
    for (std::size_t i = 0; i < files; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        batch.files.push_back({folder.write(name, "x").string(), name, 1});
    }
    return batch;
}

// A host that merely echoes the probe as an ordinary ping is treated like one that says nothing:
// it needs an update. FileLimits with a refusal gives the refusal's text, and without one its
// number is the size limit, so 0 turns away even files of one byte.
TEST(ViewerUploads, TheHostsAnswerToTheProbeDecidesWhetherBatchesGo) {
    struct Case {
        std::string what;
        std::optional<proto::HostToViewer> answer;  // none: silence
        std::string error;
    };
    const std::vector<Case> cases = {
        {"echo", to_viewer::Echo{to_host::Ping::file_probe}, std::string(host_needs_update_text)},
        {"silence", std::nullopt, std::string(host_needs_update_text)},
        {"no control", to_viewer::FileLimits{0, proto::FileRefusal::NoControl},
         "El otro equipo no te deja controlarlo ahora mismo, así que tampoco puedes enviarle archivos"},
        {"disabled", to_viewer::FileLimits{0, proto::FileRefusal::Disabled},
         "El otro equipo no acepta archivos (está desactivado en sus ajustes)"},
        {"file over the limit", to_viewer::FileLimits{0, std::nullopt}, std::string(file_too_large)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ov::testing::ScratchFolder folder;
        ViewerTiming timing = upload_timing();
        // An answer must decide by itself: the wait for it never runs out.
        if (c.answer) timing.limits_wait = 1h;
        SessionHarness h(timing);
        h.start();
        if (c.answer) h.host_writes(*c.answer);
        // Two files, to show that one answer ends the whole batch: a single event with 0 of 2
        // sent.
        h.files.try_push(batch_of(folder, 2));
        auto finished = h.delegate->wait_for("files_finished");
        ASSERT_TRUE(finished);
        EXPECT_EQ(finished->number, 0u);
        EXPECT_EQ(finished->count, 2u);
        EXPECT_EQ(finished->error, c.error);
    }
}

TEST(ViewerUploads, ALateAnswerToTheProbeLetsTheNextBatchGo) {
    ov::testing::ScratchFolder folder;
    SessionHarness h(upload_timing());
    h.start();
    h.files.try_push(batch_of(folder, 1));
    auto first = h.delegate->wait_for("files_finished");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->error, std::string(host_needs_update_text));

    h.host_writes(to_viewer::FileLimits{1000, std::nullopt});
    // host_writes() returns when the frame is in the stream, so this pause gives the session time
    // to take in the limits before the next batch arrives.
    std::this_thread::sleep_for(50ms);
    h.files.try_push(batch_of(folder, 1));
    auto offer = h.host_reads_no_ping();
    ASSERT_TRUE(offer);
    // The batch that was given up never made an offer, so it used no id and numbering still starts
    // at 1.
    EXPECT_EQ(std::get<to_host::FileOffer>(*offer).id, 1u);
}

TEST(ViewerUploads, CancelWhileAnOfferWaitsCancelsItAndDropsTheQueuedBatches) {
    ov::testing::ScratchFolder folder;
    SessionHarness h(upload_timing());
    h.start();
    h.host_writes(to_viewer::FileLimits{1000, std::nullopt});
    h.files.try_push(batch_of(folder, 2));
    h.files.try_push(batch_of(folder, 3));
    auto offer = h.host_reads_no_ping();
    ASSERT_TRUE(offer);
    // In order: id 1, the name, a size of 1 byte, position 0 in the batch, and 2 files in all. The
    // host leaves it unanswered, so the cancel finds it still waiting.
    EXPECT_EQ(*offer, proto::ViewerToHost(to_host::FileOffer{1, "f0.txt", 1, 0, 2}));

    h.files.try_push(file_cmd::Cancel{});
    EXPECT_EQ(h.host_reads_no_ping(), proto::ViewerToHost(to_host::FileCancel{1}));
    auto finished = h.delegate->wait_for("files_finished");
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->number, 0u);
    EXPECT_EQ(finished->count, 2u);
    EXPECT_EQ(finished->error, "Envío cancelado");

    // The queued batch is gone without a word; ids go on.
    h.files.try_push(batch_of(folder, 1));
    auto next = h.host_reads_no_ping();
    ASSERT_TRUE(next);
    EXPECT_EQ(std::get<to_host::FileOffer>(*next).id, 2u);
    // Still only the cancelled batch's event: the dropped batch of three reported nothing.
    EXPECT_EQ(h.delegate->of_kind("files_finished").size(), 1u);
}

// The first of three files goes through and the second is refused by the host. The batch must end
// there, with 1 of 3 sent and no FileCancel, since the host already gave the file up.
TEST(ViewerUploads, AHostFailureEndsTheBatchWithItsTextAndNoCancel) {
    struct Row {
        const char* what;
        proto::FileRefusal refusal;
        // What the host sends with the refusal; `error` is what the viewer shows, which for a full
        // disk adds the bytes needed.
        std::string host_text;
        std::string error;
    };
    const Row rows[] = {
        {"the host's own text", proto::FileRefusal::SaveFailed, "El disco está protegido",
         "El disco está protegido"},
        // The file of 1 byte, and the room the host keeps free.
        {"a disk without room, with the room it needs", proto::FileRefusal::NoSpace,
         "No queda espacio en el disco del otro equipo",
         "No queda espacio en el disco del otro equipo: " + std::to_string(1 + files::kept_free)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ov::testing::ScratchFolder folder;
        SessionHarness h(upload_timing());
        h.start();
        h.host_writes(to_viewer::FileLimits{1000, std::nullopt});
        h.files.try_push(batch_of(folder, 3));

        ASSERT_TRUE(h.host_reads_no_ping());  // the first offer
        // The ack for id 1 from offset 0 is what releases the data: a single chunk holding the
        // whole byte, then the end of the file.
        h.host_writes(to_viewer::FileAck{1, 0});
        EXPECT_EQ(h.host_reads_no_ping(), proto::ViewerToHost(to_host::FileChunk{1, 0, {'x'}}));
        EXPECT_EQ(h.host_reads_no_ping(), proto::ViewerToHost(to_host::FileEnd{1}));
        // Only this confirmation moves the batch on; the next offer has id 2 and position 1 of 3.
        h.host_writes(to_viewer::FileSaved{1, "f0.txt"});
        EXPECT_EQ(h.host_reads_no_ping(), proto::ViewerToHost(to_host::FileOffer{2, "f1.txt", 1, 1, 3}));
        h.host_writes(to_viewer::FileFailed{2, row.refusal, row.host_text});

        auto finished = h.delegate->wait_for("files_finished");
        ASSERT_TRUE(finished);
        EXPECT_EQ(finished->number, 1u);
        EXPECT_EQ(finished->count, 3u);
        EXPECT_EQ(finished->error, row.error);
        // A marker: messages arrive in the order written, so reading it next proves that nothing
        // was written between the failure and it.
        h.outgoing.try_push(to_host::KeyframeRequest{});
        EXPECT_EQ(h.host_reads_no_ping(), proto::ViewerToHost(to_host::KeyframeRequest{}))
            << "no FileCancel came first";
    }
}

TEST(ViewerUploads, AFailedWriteOfFileDataEndsTheSessionWithItsError) {
    ov::testing::ScratchFolder folder;
    SessionHarness h(upload_timing());
    h.start();
    h.host_writes(to_viewer::FileLimits{1 << 20, std::nullopt});
    file_cmd::Send batch;
    batch.files.push_back(
        {folder.write("grande.bin", std::string(300000, 'x')).string(), "grande.bin", 300000});
    h.files.try_push(std::move(batch));
    ASSERT_TRUE(h.host_reads_no_ping());  // the offer

    // File data is written behind the writer; its failure still ends the session.
    h.viewer_send->fail_writes(Error("link down"));
    h.host_writes(to_viewer::FileAck{1, 0});
    auto end = h.end();
    ASSERT_TRUE(end.has_value());
    ASSERT_FALSE(end->ok());
    EXPECT_EQ(end->error().text(), "conexión perdida: write message: link down");
}

// The writer alone, on a stream the test reads back.
struct WriterRun {
    std::vector<proto::ViewerToHost> written;
    bool finished = false;
};

// Runs the writer to its end first and only then reads the stream back. Nobody reads meanwhile, so
// the pipe's room for 1024 writes must exceed what is queued, or the writer would wait until the
// timeout.
WriterRun run_writer_over(std::vector<proto::ViewerToHost> queued, bool release_sender) {
    AgreedKeys keys = agree();
    auto pipe = testing::memory_pipe(1024);
    auto record = pipe.send->record();
    auto [sender, receiver] = make_bounded_queue<proto::ViewerToHost>(512);
    for (auto& message : queued) sender.try_push(std::move(message));
    // Dropping the only sender closes the queue, though what is in it can still be taken.
    // Otherwise the queue stays open and only a Close message ends the writer.
    if (release_sender) sender.reset();
    // Only the receiver is kept; the sender dies with this statement, so the file lane is empty
    // and closed from the start.
    auto lane = make_bounded_queue<proto::ViewerToHost>(1).second;
    // `keep_going` looks idle but must live through the run, so that the stop queue stays open and
    // empty.
    auto [keep_going, stop] = make_bounded_queue<std::monostate>(1);
    auto done = asio::co_spawn(Runtime::get().executor(),
                               run_writer(WriterInputs{std::move(keys.viewer.sealer), std::move(receiver),
                                                       std::move(lane), std::move(pipe.send), [](Error) {},
                                                       1h, std::make_shared<PingLog>(), std::move(stop)}),
                               asio::use_future);
    if (done.wait_for(5s) != std::future_status::ready) throw std::runtime_error("the writer did not end");

    WriterRun run;
    run.finished = record->finished();
    auto read = [](std::unique_ptr<proto::RecvStream> recv,
                   proto::Opener opener) -> asio::awaitable<std::vector<proto::ViewerToHost>> {
        std::vector<proto::ViewerToHost> messages;
        for (;;) {
            auto next = co_await proto::read_sealed_tolerant<proto::ViewerToHost>(*recv, opener);
            // Stops at the stream's end and equally at a frame that fails to open or decode, so a
            // damaged frame shows up as a list that is too short.
            if (!next.ok() || !std::holds_alternative<proto::ViewerToHost>(*next)) break;
            messages.push_back(std::get<proto::ViewerToHost>(std::move(*next)));
        }
        co_return messages;
    };
    run.written = on_runtime(read(std::move(pipe.recv), std::move(keys.host.opener)));
    return run;
}

// Of the 12 messages queued, 11 are expected: ten texts and the Close itself. No probe appears
// among them, since queued messages go first and Close ends the writing.
TEST(SessionWriter, WritesEverythingBeforeCloseInOrderThenFinishes) {
    std::vector<proto::ViewerToHost> queued;
    for (int i = 0; i < 10; ++i) queued.push_back(to_host::Clipboard{std::to_string(i)});
    queued.push_back(to_host::Close{});
    queued.push_back(to_host::KeyframeRequest{});  // after Close: never sent
    std::vector<proto::ViewerToHost> expected(queued.begin(), queued.end() - 1);

    // The queue is left open, so the finish can come only from the Close message.
    WriterRun run = run_writer_over(queued, false);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.written, expected);
}

TEST(SessionWriter, AFailedFileWriteIsReportedWithNothingElseToWrite) {
    AgreedKeys keys = agree();
    auto [sender, receiver] = make_bounded_queue<proto::ViewerToHost>(512);
    auto [lane_in, lane] = make_bounded_queue<proto::ViewerToHost>(1);
    // In the lane before the writer starts. Its 1000 bytes are too much for this stream, which
    // lets the small probe through.
    lane_in.try_push(to_host::FileChunk{1, 0, std::vector<std::uint8_t>(1000, 'x')});
    // Shared because a promise cannot be copied, while the callback holding it may be. It can be
    // set only once, so a second report would throw.
    auto failure = std::make_shared<std::promise<std::string>>();
    auto report = [failure](Error error) { failure->set_value(error.text()); };
    auto [keep_going, stop] = make_bounded_queue<std::monostate>(1);
    auto done =
        asio::co_spawn(Runtime::get().executor(),
                       run_writer(WriterInputs{std::move(keys.viewer.sealer), std::move(receiver),
                                               std::move(lane), std::make_unique<testing::SmallFramesOnly>(),
                                               report, 1h, std::make_shared<PingLog>(), std::move(stop)}),
                       asio::use_future);
    // The probe goes, the chunk fails; the queue stays open and the lane
    // holds nothing more: the writer must still learn of the failure and end.
    ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(failure->get_future().get(), "write message: link down");
}

// With the queue closed before the start the stream is finished in order, yet nothing is written
// to it, not even the probe.
TEST(SessionWriter, AClosedEmptyQueueFinishesTheStreamWithoutClose) {
    WriterRun run = run_writer_over({}, true);
    EXPECT_TRUE(run.finished);
    EXPECT_TRUE(run.written.empty());
}

}  // namespace
}  // namespace ov::client::viewer
