/*
 * Runs the downloader as a task on the engine runtime and plays the host against it. A test puts
 * commands and host events into bounded queues, then reads what the downloader sends to the host
 * and what it reports to a recording delegate, while files are saved under a scratch folder. The
 * usual order is to announce that the host shares, start a batch, take the request, feed the
 * file's start, chunks and end, and take the acknowledgements. Messages to the host come out in
 * order, so one left unread is what the next read returns.
 */
#include "client/viewer/downloader.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "client/files/free_space.hpp"
#include "client/lib/task_handle.hpp"
#include "client/viewer/host_messages.hpp"
#include "client/viewer/session_flags.hpp"
#include "proto/messages/bounds.hpp"
#include "tests/client/files/scratch_folder.hpp"
#include "tests/client/viewer/long_listing.hpp"
#include "tests/client/viewer/recording_delegate.hpp"

namespace ov::client::viewer {
namespace {

using namespace std::chrono_literals;
namespace ev = download_event;
namespace to_host = proto::to_host;

// The tests compare these texts whole with the error the downloader reports, so a change of
// wording there has to be made here too.
const std::string not_sharing = "El otro equipo no comparte sus archivos (está desactivado en sus ajustes)";
const std::string too_old = "El otro equipo necesita actualizar Orvane para enviar archivos";

std::vector<std::uint8_t> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

// A downloader on the engine runtime whose host is the test: it feeds the
// host's events and reads what the downloader sends.
class DownloaderHarness {
public:
    // The defaults suit a host that answers promptly. A test shortens a wait to see it run out,
    // replaces the free space to set the room left on the disk, or shrinks the queue toward the
    // host to fill it.
    explicit DownloaderHarness(std::chrono::milliseconds availability_wait = 5s,
                               files::FreeSpace free_space = files::disk_free_space,
                               std::size_t outgoing_capacity = 512,
                               std::chrono::milliseconds transfer_stall = 15s) {
        auto [command_tx, command_rx] = make_bounded_queue<DownloadCmd>(16);
        // host() pushes without waiting, so the events the downloader has not taken yet must fit
        // in these 64 places; past that the push assertion fails.
        auto [event_tx, event_rx] = make_bounded_queue<DownloadEvent>(64);
        auto [out_tx, out_rx] = make_bounded_queue<proto::ViewerToHost>(outgoing_capacity);
        auto [notice, session_end] = make_end_signal();
        commands_ = std::move(command_tx);
        events_ = std::move(event_tx);
        outgoing_.emplace(std::move(out_rx));
        session_end_.emplace(std::move(notice));
        // The remembered sizes in `flags` are not among the inputs: they reach the downloader
        // inside each StartDownload, as start() fills it. The delegate and the ping log are shared
        // with the task, so a test can read one and write the other while it runs.
        task_ = TaskHandle::spawn(
            "downloader",
            run_downloader(DownloaderInputs{delegate, std::move(command_rx), std::move(event_rx),
                                            std::move(out_tx), availability_wait, std::move(free_space),
                                            transfer_stall, std::move(session_end), pings}));
    }
    ~DownloaderHarness() {
        // The pause after the abort gives the task time to unwind on the runtime before the
        // members it works with, the scratch folder among them, are destroyed.
        task_.abort();
        std::this_thread::sleep_for(100ms);
    }

    // Asks for `paths`, held to the sizes listed now, as the viewer asks.
    void start(std::vector<std::string> paths) {
        // The sizes are looked up now and travel inside the command, so a test has to remember a
        // listing before it calls start(); one remembered later does not count for this batch.
        std::vector<DownloadBatch::File> files = flags->sizes.with(
            [&](const RememberedSizes& listed) { return listed.files_at(std::move(paths)); });
        ASSERT_EQ(commands_.try_push(StartDownload{{std::move(files), folder()}}), PushResult::pushed);
    }
    // A fatal assertion in these helpers leaves the helper alone: the test is marked as failed but
    // goes on with its next line.
    void cancel() { ASSERT_EQ(commands_.try_push(CancelDownload{}), PushResult::pushed); }
    // The session ends with `reason`.
    void end_session(std::string reason) { session_end_->give(std::move(reason)); }
    // The viewer lets the session go: its commands end.
    void let_go() { commands_.reset(); }
    void host(DownloadEvent event) { ASSERT_EQ(events_.try_push(std::move(event)), PushResult::pushed); }
    // The session writes a ping now, and the host's echo of it comes at once.
    void host_echoes_a_new_ping() {
        // One instant serves for both calls, so the ping is written after whatever the test fed
        // before it and its echo takes no time. The number grows with each call, so no two pings
        // share one.
        const auto now = std::chrono::steady_clock::now();
        pings->written(++ping_, 0, now);
        pings->echoed(ping_, now);
    }

    // The host answers download `id` with the whole of `content`, in chunks
    // of 65536 bytes.
    void serve(std::uint32_t id, const std::string& name, const std::string& content) {
        // The start announces the full size and each chunk carries its own offset. For 300000
        // bytes the offsets are 0, 65536, 131072, 196608 and 262144, the last chunk holding 37856
        // bytes. Empty content gives a start and an end with no chunk between them.
        host(ev::Start{id, content.size(), name});
        for (std::size_t offset = 0; offset < content.size(); offset += 65536) {
            host(ev::Chunk{id, offset, bytes_of(content.substr(offset, 65536))});
        }
        host(ev::End{id});
    }

    // The next message to the host, waiting a little for it.
    std::optional<proto::ViewerToHost> sent(std::chrono::milliseconds limit = 5s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            // The queue is tried before the clock, so a message already there is returned even
            // when the limit has passed. Taking one also frees its place in the queue, which
            // matters to the test that fills it.
            if (auto message = outgoing_->try_pop()) return message;
            if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(2ms);
        }
    }

    std::string folder() const { return (scratch / "descargas").string(); }
    std::vector<std::string> files_in_folder() const {
        std::vector<std::string> names;
        // With an error code, a folder that does not exist yields an empty list instead of an
        // exception, so this can be called before the downloader has saved anything.
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder(), ignored)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    // Declared first and so destroyed last: the folder outlives the queues and the task's handle.
    ov::testing::ScratchFolder scratch;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<SessionFlags> flags = std::make_shared<SessionFlags>();
    std::shared_ptr<PingLog> pings = std::make_shared<PingLog>();

private:
    std::uint64_t ping_ = 0;
    QueueSender<DownloadCmd> commands_;
    QueueSender<DownloadEvent> events_;
    // Optional because the queue's ends are made together in the constructor's body, after the
    // members are initialized.
    std::optional<QueueReceiver<proto::ViewerToHost>> outgoing_;
    std::optional<EndNotice> session_end_;
    // Declared last, so the handle goes before the queues' ends that the test holds.
    TaskHandle task_;
};

TEST(Downloader, WritesAFileAcknowledgingEvery128KiBThenItsWholeSize) {
    DownloaderHarness h;
    std::string content(300000, '\0');
    // 65536 leaves 9 when divided by 253, so the five chunks begin with the values 0, 9, 18, 27
    // and 36. A chunk written in another's place would change the file and fail the comparison
    // below.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i % 253);
    // The folder and the entry's name together make the path asked for below. The listed size
    // equals the served one, so the file passes the check against its listing.
    h.flags->sizes.with([](RememberedSizes& sizes) {
        sizes.remember("docs", {{"informe.pdf", false, 300000, 0}}, 0);
    });
    h.host(ev::Host{ev::Offer::Sharing});
    h.start({"docs/informe.pdf"});

    auto request = h.sent();
    ASSERT_TRUE(request);
    EXPECT_EQ(std::get<to_host::Download>(*request), (to_host::Download{1, "docs/informe.pdf"}));
    h.serve(1, "informe.pdf", content);

    // Two chunks of 65536 make 131072 and four make 262144. The fifth brings the file to 300000,
    // short of a third step, and is acknowledged because the file is complete.
    for (const std::uint64_t offset : {131072u, 262144u, 300000u}) {
        auto ack = h.sent();
        ASSERT_TRUE(ack) << offset;
        EXPECT_EQ(std::get<to_host::DownloadAck>(*ack), (to_host::DownloadAck{1, offset}));
    }
    auto finished = h.delegate->wait_for("download_finished");
    ASSERT_TRUE(finished);
    // `number` is how many files were saved and `count` how many the batch had; a batch that fails
    // on its first file reports 0 saved.
    EXPECT_EQ(finished->number, 1u);
    EXPECT_EQ(finished->count, 1u);
    EXPECT_EQ(finished->text, h.folder());
    EXPECT_FALSE(finished->error);
    EXPECT_EQ(h.scratch.read("descargas/informe.pdf"), content);

    const auto progress = h.delegate->of_kind("download_progress");
    ASSERT_GE(progress.size(), 2u);
    // Progress names the file alone, without the folder it has on the host.
    EXPECT_EQ(progress.front().text, "informe.pdf");
    EXPECT_EQ(progress.front().bytes, 0u);
    EXPECT_EQ(progress.front().total, 300000u);
    EXPECT_EQ(progress.back().bytes, 300000u);
    EXPECT_EQ(progress.back().total, 300000u);
}

TEST(Downloader, BatchesWaitTheirTurnAndIdsFollowOnAcrossThem) {
    DownloaderHarness h;
    h.host(ev::Host{ev::Offer::Sharing});
    // A later "shares nothing" does not undo an announced shared root.
    h.host(ev::Host{ev::Offer::NotSharing});
    h.start({"a.txt", "sub/b.txt"});
    // Queued while the first batch still waits for its files, so its request may go out only after
    // both files of that batch.
    h.start({"c.txt"});
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.txt", "a.txt"}, {"sub/b.txt", "b.txt"}, {"c.txt", "c.txt"}};
    // The ids run 1, 2, 3 although the third file belongs to the second batch: numbering does not
    // start again with a batch.
    std::uint32_t expected_id = 1;
    for (const auto& [path, name] : files) {
        auto request = h.sent();
        ASSERT_TRUE(request) << path;
        EXPECT_EQ(std::get<to_host::Download>(*request), (to_host::Download{expected_id, path}));
        // A path never listed counts as 0 bytes until its start: the total grows.
        h.serve(expected_id, name, "contenido de " + name);
        // These files are far below 128 KiB, so each gets a single acknowledgement. It has to be
        // taken here, or the next turn of the loop would read it in place of the request.
        ASSERT_TRUE(h.sent());  // the final acknowledgement
        ++expected_id;
    }
    ASSERT_TRUE(h.delegate->wait_for("download_finished", 5s, 2));
    const auto finished = h.delegate->of_kind("download_finished");
    EXPECT_EQ(finished[0].number, 2u);
    EXPECT_EQ(finished[0].count, 2u);
    EXPECT_EQ(finished[1].number, 1u);
    EXPECT_EQ(finished[1].count, 1u);
    // The file asked for as "sub/b.txt" is saved directly in the destination folder: the host's
    // subfolder is not recreated.
    EXPECT_EQ(h.scratch.read("descargas/b.txt"), "contenido de b.txt");
    // The total belongs to the batch: 18 bytes for c.txt alone, without those of the first batch.
    EXPECT_EQ(h.delegate->of_kind("download_progress").back().total,
              std::string("contenido de c.txt").size());
}

// Each row ends the first file of a batch in a different way. When the host itself reports the
// failure, nothing more is sent to it; when the downloader gives up or the user cancels, the host
// is told with a DownloadCancel.
TEST(Downloader, ABatchThatFailsReportsWhyAndLeavesNoPartialFile) {
    struct Row {
        std::string name;
        std::function<void(DownloaderHarness&)> act;
        std::string error;
        bool cancel_sent;
    };
    const std::vector<Row> rows = {
        {"host_refuses_before_start",
         [](DownloaderHarness& h) {
             h.host(ev::Done{1, "Ya no existe o no se puede abrir"});
         },
         "Ya no existe o no se puede abrir", false},
        {"host_refuses_midway",
         [](DownloaderHarness& h) {
             h.host(ev::Start{1, 5000, "x.bin"});
             h.host(ev::Chunk{1, 0, std::vector<std::uint8_t>(1000, 1)});
             h.host(ev::Done{1, "El otro equipo no ha podido leer el archivo"});
         },
         "El otro equipo no ha podido leer el archivo", false},
        {"chunk_out_of_place",
         [](DownloaderHarness& h) {
             h.host(ev::Start{1, 5000, "x.bin"});
             h.host(ev::Chunk{1, 0, std::vector<std::uint8_t>(1000, 1)});
             // After 1000 bytes at offset 0 the next chunk must start at 1000; this one starts at
             // 2000 and would leave a gap.
             h.host(ev::Chunk{1, 2000, std::vector<std::uint8_t>(1000, 2)});
         },
         "El archivo ha llegado incompleto", true},
        {"end_before_every_byte",
         [](DownloaderHarness& h) {
             h.host(ev::Start{1, 5000, "x.bin"});
             h.host(ev::Chunk{1, 0, std::vector<std::uint8_t>(1000, 1)});
             // Only 1000 of the 5000 announced bytes have arrived, so the end comes too early.
             h.host(ev::End{1});
         },
         "El archivo ha llegado incompleto", true},
        {"cancel_while_receiving",
         [](DownloaderHarness& h) {
             h.host(ev::Start{1, 5000, "x.bin"});
             h.host(ev::Chunk{1, 0, std::vector<std::uint8_t>(1000, 1)});
             // The file being received is there before the cancel.
             const auto deadline = std::chrono::steady_clock::now() + 10s;
             // Without this wait the cancel could overtake the chunk, and the row would not show
             // that a partial file is removed.
             while (h.files_in_folder().empty() && std::chrono::steady_clock::now() < deadline)
                 std::this_thread::sleep_for(1ms);
             ASSERT_FALSE(h.files_in_folder().empty());
             h.cancel();
         },
         "Descarga cancelada", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DownloaderHarness h;
        h.host(ev::Host{ev::Offer::Sharing});
        // The path was never listed, so the 5000 bytes announced are not held to any size. Each
        // row has a harness of its own, which is why the id is 1 in all of them.
        h.start({"docs/x.bin"});
        ASSERT_TRUE(h.sent());
        row.act(h);
        auto finished = h.delegate->wait_for("download_finished");
        ASSERT_TRUE(finished);
        EXPECT_EQ(finished->number, 0u);
        EXPECT_EQ(finished->error, row.error);
        if (row.cancel_sent) {
            // The cancel is the very next message: the 1000 bytes received stay under the 128 KiB
            // step, so no acknowledgement comes before it.
            auto cancel = h.sent();
            ASSERT_TRUE(cancel);
            EXPECT_EQ(std::get<to_host::DownloadCancel>(*cancel).id, 1u);
        } else {
            EXPECT_FALSE(h.sent(100ms));
        }
        // Checked without waiting: the partial file has to be gone by the time the failure is
        // reported.
        EXPECT_TRUE(h.files_in_folder().empty());
    }
}

TEST(Downloader, AFileLargerThanItsListingOrTheFreeSpaceIsRefusedBeforeAnyByte) {
    constexpr std::uint64_t hundred_gb = 100'000'000'000;
    const std::string not_saved(changed_since_listed);
    // The refusal of a file of `size` bytes for room, with the room it needs.
    auto no_space = [](std::uint64_t size) {
        // The room asked for includes the reserve that must stay free on the disk, not just the
        // file's size.
        return "No queda espacio en el disco de este equipo: " + std::to_string(size + files::kept_free);
    };
    struct Row {
        std::string name;
        // A listed size of 0 is still a limit: an empty file announced with 1 byte is refused,
        // while a path never listed is held to the free space alone.
        std::optional<std::uint64_t> listed;  // none: the path was never listed
        std::uint64_t announced;
        std::uint64_t free;
        std::optional<std::string> error;
    };
    // Leaves exactly 1000 bytes above the reserve: a file of 1000 is accepted and one of 1001 is
    // refused by a single byte.
    const std::uint64_t room = files::kept_free + 1000;
    // The rows refused for their listing have 2^50 bytes free, so lack of room cannot be the
    // cause. A file smaller than its listing is accepted: only growth is refused.
    const std::vector<Row> rows = {
        {"listed_at_5_announced_at_100_gb", 5, hundred_gb, std::uint64_t{1} << 50, not_saved},
        {"listed_at_5_announced_at_6", 5, 6, std::uint64_t{1} << 50, not_saved},
        {"listed_empty_announced_at_1", 0, 1, std::uint64_t{1} << 50, not_saved},
        {"never_listed_over_the_free_space", std::nullopt, hundred_gb, 10 * files::kept_free,
         no_space(hundred_gb)},
        {"listed_and_over_the_free_space", 1001, 1001, room, no_space(1001)},
        {"exactly_the_room_left", 1000, 1000, room, std::nullopt},
        {"smaller_than_listed", 5000, 1000, room, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Replaces the disk's real free space with the row's figure, so the result does not depend
        // on the machine that runs the test.
        DownloaderHarness h(5s, [free = row.free](int) { return free; });
        if (row.listed) {
            h.flags->sizes.with([&](RememberedSizes& sizes) {
                sizes.remember("docs", {{"x.bin", false, *row.listed, 0}}, 0);
            });
        }
        h.host(ev::Host{ev::Offer::Sharing});
        h.start({"docs/x.bin"});
        ASSERT_TRUE(h.sent());
        if (row.error) {
            // The host sends its bytes whatever the viewer does with them.
            h.host(ev::Start{1, row.announced, "x.bin"});
            h.host(ev::Chunk{1, 0, std::vector<std::uint8_t>(65536, 1)});
        } else {
            h.serve(1, "x.bin", std::string(row.announced, 'x'));
        }
        auto finished = h.delegate->wait_for("download_finished");
        ASSERT_TRUE(finished);
        // Both sides are optional: none on both means that the batch succeeded.
        EXPECT_EQ(finished->error, row.error);
        auto next = h.sent();
        ASSERT_TRUE(next);
        if (row.error) {
            EXPECT_EQ(std::get<to_host::DownloadCancel>(*next).id, 1u);
            EXPECT_TRUE(h.files_in_folder().empty());
        } else {
            // The accepted files have 1000 bytes, so the one acknowledgement already carries the
            // whole size.
            EXPECT_EQ(std::get<to_host::DownloadAck>(*next), (to_host::DownloadAck{1, row.announced}));
            EXPECT_EQ(h.files_in_folder(), std::vector<std::string>{"x.bin"});
        }
    }
}

// Here the sizes come through HostMessages, as they do from a host's answers, instead of being
// remembered by hand. Were the size of big.bin lost on the way, the path would count as never
// listed and its 100 MiB would be accepted, since there is room for them.
TEST(Downloader, AFileAnnouncedLargerThanTheListingsTheHostSentIsRefused) {
    constexpr std::uint64_t listed = 5;
    constexpr std::uint64_t announced = 100 * 1048576;
    std::vector<proto::RemoteEntry> largest =
        long_listing(proto::max_listing_entries - 1, proto::max_name_bytes);
    // Completes the listing to the largest number of entries allowed, with the file that matters
    // in last place, where a memory that cut long listings short would lose it.
    largest.push_back({"big.bin", false, listed, 0});
    struct Listing {
        std::uint32_t req;
        std::string path;
        std::vector<proto::RemoteEntry> entries;
    };
    struct Row {
        std::string name;
        // `asked` keeps the order of the requests and `answers` that of the replies. In the second
        // row they differ: the long answer about "otra" arrives last and must not push out the
        // sizes of "docs". In the last two rows one name is listed with two sizes, and the smaller
        // holds in either order.
        std::vector<std::pair<std::uint32_t, std::string>> asked;
        std::vector<Listing> answers;
    };
    const std::vector<Row> rows = {
        {"last_of_the_largest_listing", {{1, "docs"}}, {{1, "docs", largest}}},
        {"after_a_late_answer_to_an_earlier_request_for_another_folder",
         {{1, "otra"}, {2, "docs"}},
         {{2, "docs", largest}, {1, "otra", long_listing(4300, 1000)}}},
        {"listed_twice_smaller_first",
         {{1, "docs"}},
         {{1, "docs", {{"big.bin", false, listed, 0}, {"big.bin", false, announced, 0}}}}},
        {"listed_twice_smaller_last",
         {{1, "docs"}},
         {{1, "docs", {{"big.bin", false, announced, 0}, {"big.bin", false, listed, 0}}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DownloaderHarness h(5s, [](int) { return std::uint64_t{1} << 50; });
        RecordingDelegate listings;
        // Writes into the harness's own flags, where start() looks the sizes up. The listings are
        // reported to a separate delegate, so they do not mix with the downloader's reports.
        HostMessages messages(listings, *h.flags);
        for (const auto& [req, path] : row.asked) {
            h.flags->asked_listings.with([&](AskedListings& asked) { asked.ask(req, path); });
        }
        for (const Listing& answer : row.answers) {
            messages.handle(proto::to_viewer::Listing{answer.req, answer.path, answer.entries, std::nullopt});
        }
        // Checked right after the calls, with no wait: the answers have been handled by the time
        // the batch starts.
        ASSERT_EQ(listings.of_kind("dir_listing").size(), row.answers.size());

        h.host(ev::Host{ev::Offer::Sharing});
        h.start({"docs/big.bin"});
        ASSERT_TRUE(h.sent());
        h.host(ev::Start{1, announced, "big.bin"});
        h.host(ev::Chunk{1, 0, std::vector<std::uint8_t>(65536, 1)});
        auto finished = h.delegate->wait_for("download_finished");
        ASSERT_TRUE(finished);
        EXPECT_EQ(finished->error, std::string(changed_since_listed));
        auto cancel = h.sent();
        ASSERT_TRUE(cancel);
        EXPECT_EQ(std::get<to_host::DownloadCancel>(*cancel).id, 1u);
        EXPECT_TRUE(h.files_in_folder().empty());
    }
}

TEST(Downloader, ABatchWaitsToLearnWhetherTheHostShares) {
    struct Row {
        std::string name;
        // None stands for a host that never says whether it shares. Once the wait runs out, it is
        // reported like a host that is too old.
        std::optional<ev::Offer> offer;
        std::string error;
    };
    const Row rows[] = {
        {"not_sharing", ev::Offer::NotSharing, not_sharing},
        {"too_old", ev::Offer::TooOld, too_old},
        {"silent", std::nullopt, too_old},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // An answer must decide by itself: the wait for it never runs out.
        DownloaderHarness h(row.offer ? 1h : 300ms);
        h.start({"a.txt"});
        // Gives the batch time to start waiting, so that the answer finds it there instead of
        // being known beforehand.
        std::this_thread::sleep_for(50ms);
        if (row.offer) h.host(ev::Host{*row.offer});
        auto finished = h.delegate->wait_for("download_finished");
        ASSERT_TRUE(finished);
        EXPECT_EQ(finished->error, row.error);
        // The batch failed before any file was asked for, so the host has received nothing.
        EXPECT_FALSE(h.sent(50ms));
    }

    // A shared root announced while the batch waits lets it go on.
    DownloaderHarness h;
    h.start({"a.txt"});
    std::this_thread::sleep_for(50ms);
    h.host(ev::Host{ev::Offer::Sharing});
    auto request = h.sent();
    ASSERT_TRUE(request);
    EXPECT_EQ(std::get<to_host::Download>(*request).path, "a.txt");
}

}  // namespace
}  // namespace ov::client::viewer

namespace ov::client::viewer {
namespace {

// The start of a file of `size` bytes and its first `chunks` chunks.
void start_serving(DownloaderHarness& h, std::uint64_t size, int chunks) {
    // No end follows. The callers announce 100 MiB and send four chunks at most, 262144 bytes, so
    // the file stays half received and the downloader keeps waiting for more.
    h.host(ev::Start{1, size, "grande.bin"});
    for (int i = 0; i < chunks; ++i) {
        h.host(ev::Chunk{1, static_cast<std::uint64_t>(i) * 65536, std::vector<std::uint8_t>(65536, 7)});
    }
}

TEST(DownloaderUnderAStalledHost, CancelFinishesAtOnceWithTheQueueToTheHostFull) {
    // Two places toward the host: the acknowledgements after the second and
    // fourth chunks fill them, and the host takes nothing more.
    DownloaderHarness h(5s, files::disk_free_space, 2);
    h.host(ev::Host{ev::Offer::Sharing});
    h.start({"grande.bin"});
    // Taking the request leaves both places free for the two acknowledgements.
    ASSERT_TRUE(h.sent());  // the request
    start_serving(h, 100 * 1024 * 1024, 4);
    ASSERT_TRUE(h.delegate->wait_for("download_progress"));
    std::this_thread::sleep_for(300ms);  // the acknowledgements are queued

    // The DownloadCancel for the host finds no place in the queue. The batch must still be
    // reported as finished and its partial file removed, without waiting for one.
    h.cancel();
    auto finished = h.delegate->wait_for("download_finished", 5s);
    ASSERT_TRUE(finished) << "the cancel waited for room toward the host";
    EXPECT_EQ(finished->error, "Descarga cancelada");
    EXPECT_TRUE(h.files_in_folder().empty());
}

TEST(DownloaderUnderAStalledHost, AFileFailsOnlyOnceTheHostAnsweredALaterPingAndSentNoDataForTheLimit) {
    // The stall limit is 300 ms here, so the 1500 ms of silence below are five times as long.
    DownloaderHarness h(5s, files::disk_free_space, 512, 300ms);
    h.host(ev::Host{ev::Offer::Sharing});
    h.start({"grande.bin"});
    ASSERT_TRUE(h.sent());
    start_serving(h, 100 * 1024 * 1024, 3);
    ASSERT_TRUE(h.delegate->wait_for("download_progress"));

    // Data still on its way behind other data of the host: no echo came
    // after the file's last step, however long it takes.
    EXPECT_FALSE(h.delegate->wait_for("download_finished", 1500ms)) << "failed while the host owed nothing";
    // This ping is written after the last chunk was fed. Its echo shows that the host has answered
    // something later than the file's last step, so the silence now counts against the file.
    h.host_echoes_a_new_ping();
    auto finished = h.delegate->wait_for("download_finished", 5s);
    ASSERT_TRUE(finished) << "the batch waited on for data that never came";
    EXPECT_EQ(finished->error, "El archivo ha llegado incompleto");
    EXPECT_EQ(finished->number, 0u);
    EXPECT_TRUE(h.files_in_folder().empty());
    bool cancelled = false;
    // The acknowledgement of the second chunk, at 131072, stands before the cancel, so the queue
    // is read until it stays empty for 200 ms.
    while (auto message = h.sent(200ms)) {
        if (auto* cancel = std::get_if<to_host::DownloadCancel>(&*message)) cancelled = cancel->id == 1;
    }
    EXPECT_TRUE(cancelled);
}

TEST(DownloaderUnderAStalledHost, TheLastProgressOfABurstIsReported) {
    DownloaderHarness h;
    h.host(ev::Host{ev::Offer::Sharing});
    h.start({"grande.bin"});
    ASSERT_TRUE(h.sent());
    // Faster than the reports' pace, then nothing.
    start_serving(h, 100 * 1024 * 1024, 3);

    const auto deadline = std::chrono::steady_clock::now() + 5s;
    std::uint64_t shown = 0;
    // Nothing more arrives to prompt a report, so the downloader has to send the one it held back
    // by itself. The last report must reach 3 * 65536 = 196608 bytes; the deadline keeps a missing
    // one from hanging the test.
    while (shown < 3 * 65536 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        auto reports = h.delegate->of_kind("download_progress");
        if (!reports.empty()) shown = reports.back().bytes;
    }
    EXPECT_EQ(shown, 3u * 65536) << "the burst's last progress was never reported";
}

TEST(DownloaderAtTheSessionsEnd, TheBatchCutShortReportsTheSessionsReason) {
    DownloaderHarness h;
    h.host(ev::Host{ev::Offer::Sharing});
    h.start({"grande.bin"});
    ASSERT_TRUE(h.sent());
    start_serving(h, 100 * 1024 * 1024, 1);
    // Makes sure that the batch is under way, so that the session's end cuts short a file already
    // being received.
    ASSERT_TRUE(h.delegate->wait_for("download_progress"));

    h.end_session("conexión perdida: el otro equipo no responde");
    auto finished = h.delegate->wait_for("download_finished", 5s);
    ASSERT_TRUE(finished);
    // The session's reason is passed on word for word as the batch's error, in place of the text
    // for an incomplete file.
    EXPECT_EQ(finished->error, "conexión perdida: el otro equipo no responde");
    EXPECT_EQ(finished->text, h.folder());
    EXPECT_TRUE(h.files_in_folder().empty());
}

TEST(DownloaderAtTheSessionsEnd, AViewerThatLetTheSessionGoHearsNothing) {
    DownloaderHarness h;
    h.host(ev::Host{ev::Offer::Sharing});
    h.start({"grande.bin"});
    ASSERT_TRUE(h.sent());
    start_serving(h, 100 * 1024 * 1024, 1);
    ASSERT_TRUE(h.delegate->wait_for("download_progress"));

    // Comes before the session's end on purpose: with the commands still open, the batch would be
    // reported with the reason, as in the test above.
    h.let_go();
    h.end_session("el equipo remoto cerró la sesión");
    EXPECT_FALSE(h.delegate->wait_for("download_finished", 500ms));
}

}  // namespace
}  // namespace ov::client::viewer
