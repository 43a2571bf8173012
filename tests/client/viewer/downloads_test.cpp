/*
 * Runs browsing and downloading between a host engine and a viewer engine, and checks both what
 * lands on disk and which events the viewer's delegate records. download() answers at once only
 * for whether the batch was queued; how the batch went comes later as a "download_finished" event.
 * browse() gives a request number, and the "dir_listing" event that answers it carries the same
 * number. Files to be shared are written under "compartida" of the scratch folder, and downloads
 * go to a sibling folder, so one scratch folder serves both ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/files/free_space.hpp"
#include "client/viewer/downloader.hpp"
#include "testing/engines/two_engines.hpp"
#include "tests/client/files/scratch_folder.hpp"
#include "tests/client/files/small_disk.hpp"
#include "tests/client/viewer/recording_delegate.hpp"
#include "tests/testing/signal_server/signal_harness.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using ov::testing::TwoEngines;

// The longest a test waits for one event or state before it fails, not a fixed delay.
constexpr auto wait = 10000ms;
// Compared word for word, both as the error of a listing and as the reason download() gives.
const std::string no_session = "No hay ninguna sesión abierta";

// Content that differs per file and per offset.
std::string content_of(int file, std::size_t size) {
    std::string bytes(size, '\0');
    // File 1 begins 7, 38, 69. Since 31 * 256 is a multiple of 256, the first term repeats every
    // 256 bytes; i / 509 breaks that, so byte 0 of file 0 is 0 and byte 512 is 1, and a block
    // written at a wrong offset shows up.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + file * 7 + i / 509) & 0xff);
    return bytes;
}

// Two engines whose host shares a scratch folder, connected.
struct SharingEngines {
    SharingEngines() {
        // This has to be set before connect(): a host whose delegate names no shared root refuses
        // browsing and downloads, as the last test shows.
        engines.delegate->shared_root = (scratch / "compartida").string();
        std::filesystem::create_directories(scratch / "compartida");
    }

    // Connects and waits until the viewer knows the host shares its folder.
    void connect() {
        // The ASSERT_ macros leave with a plain return, so this must stay a void method and cannot
        // move into the constructor.
        ASSERT_TRUE(engines.connect(false).ok());
        ASSERT_TRUE(viewer_delegate->wait_for("connected", wait));
        // The "connected" event may come before the viewer knows of the shared folder, so
        // can_browse() is polled until it turns true or the deadline passes.
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (!engines.viewer->can_browse() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_TRUE(engines.viewer->can_browse());
    }

    // Nothing here creates this folder: a queued download makes it, and a refusal for want of a
    // session leaves it missing.
    std::filesystem::path destination() const { return scratch / "descargas"; }

    // The order of these members matters. The engines are built from viewer_delegate, so they come
    // after it, and being destroyed in reverse order they go before the delegate and the folder
    // they use.
    ov::testing::ScratchFolder scratch;
    std::shared_ptr<RecordingDelegate> viewer_delegate = std::make_shared<RecordingDelegate>();
    TwoEngines engines{viewer_delegate};
};

TEST(Downloads, AFolderOf20FilesArrivesByteExactAndTheHostLearnsTheNames) {
    OV_SIGNAL_TEST_ISOLATED();
    SharingEngines s;
    std::vector<std::string> paths;
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        // Counting from 100 gives the names one length, so f119.bin sorts last; with plain numbers
        // f10 would sort before f2.
        const std::string name = "f" + std::to_string(100 + i) + ".bin";
        // File 0 has size 0, so the batch also covers an empty file.
        s.scratch.write("compartida/lote/" + name, content_of(i, static_cast<std::size_t>(i) * 23456));
        paths.push_back("lote/" + name);
        names.insert(name);
    }
    s.connect();

    const std::uint32_t request = s.engines.viewer->browse("lote");
    auto listing = s.viewer_delegate->wait_for("dir_listing", wait);
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->number, request);
    EXPECT_FALSE(listing->error);
    // An ASSERT, since entry 19 is indexed on the next line.
    ASSERT_EQ(listing->entries.size(), 20u);
    EXPECT_EQ(listing->entries[19].size, 19u * 23456);

    ASSERT_TRUE(s.engines.viewer->download(paths, s.destination().string()).ok());
    auto finished = s.viewer_delegate->wait_for("download_finished", 30s);
    ASSERT_TRUE(finished);
    // The streamed part is evaluated only when the expectation fails, so an empty error is not
    // dereferenced.
    EXPECT_FALSE(finished->error) << *finished->error;
    // This number counts the files that arrived whole: 20 here, 0 in the cancelled and refused
    // batches below.
    EXPECT_EQ(finished->number, 20u);
    EXPECT_EQ(finished->count, 20u);
    for (int i = 0; i < 20; ++i) {
        const std::string name = "f" + std::to_string(100 + i) + ".bin";
        EXPECT_EQ(s.scratch.read("descargas/" + name), content_of(i, static_cast<std::size_t>(i) * 23456))
            << name;
    }
    // The listing's sizes made the total known from the start.
    const auto progress = s.viewer_delegate->of_kind("download_progress");
    // The sizes are 0 to 19 times 23456, and 0 + 1 + ... + 19 is 190, so the total is 4,456,640
    // bytes.
    EXPECT_EQ(progress.front().total, 190u * 23456);
    EXPECT_EQ(progress.back().bytes, 190u * 23456);

    // Once idle, the host's application hears of every file downloaded.
    std::set<std::string> reported;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (reported.size() < names.size() && std::chrono::steady_clock::now() < deadline) {
        // Each round reads the host's lines from the start again; the set makes repeated names
        // harmless and gathers names spread over several lines.
        for (const std::string& line : s.engines.delegate->lines()) {
            if (!line.starts_with("downloaded ")) continue;
            // The prefix "downloaded " is 11 characters long.
            std::string list = line.substr(11);
            for (std::size_t start = 0; start <= list.size();) {
                // Without a further comma, find() gives npos, which min() cuts to the length. For
                // "f100.bin,f101.bin" the comma is at 8, the second name runs from 9 to 17, and
                // start becomes 18, which ends the loop.
                const std::size_t comma = std::min(list.find(',', start), list.size());
                reported.insert(list.substr(start, comma - start));
                start = comma + 1;
            }
        }
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(reported, names);
}

TEST(Downloads, CancellingStopsTheBatchAndRemovesThePartialFile) {
    OV_SIGNAL_TEST_ISOLATED();
    SharingEngines s;
    // Sparse: a large file that costs no disk.
    std::filesystem::resize_file(s.scratch.write("compartida/grande.iso", ""), 1024ull * 1024 * 1024);
    s.connect();
    ASSERT_TRUE(s.engines.viewer->download({"grande.iso"}, s.destination().string()).ok());
    // Waits for the second progress report, so that the cancel comes after the transfer has begun.
    auto started = s.viewer_delegate->wait_for("download_progress", wait, 2);
    ASSERT_TRUE(started);
    s.engines.viewer->cancel_download();
    auto finished = s.viewer_delegate->wait_for("download_finished", wait);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->error, "Descarga cancelada");
    EXPECT_EQ(finished->number, 0u);
    // is_empty() throws for a missing path, so this also needs the destination folder to exist.
    EXPECT_TRUE(std::filesystem::is_empty(s.destination()));
}

// Whether no progress report of the viewer counts a received byte.
bool nothing_received(const RecordingDelegate& delegate) {
    const auto progress = delegate.of_kind("download_progress");
    // all_of() is true for an empty list, so a batch without a single progress report passes as
    // well.
    return std::all_of(progress.begin(), progress.end(), [](const Event& event) { return event.bytes == 0; });
}

TEST(Downloads, AFileThatGrewSinceItWasListedIsRefusedBeforeAnyByteUntilListedAgain) {
    OV_SIGNAL_TEST_ISOLATED();
    SharingEngines s;
    s.scratch.write("compartida/notas.txt", "cinco");
    s.connect();
    s.engines.viewer->browse("");
    auto listing = s.viewer_delegate->wait_for("dir_listing", wait);
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->entries.size(), 1u);
    EXPECT_EQ(listing->entries[0].size, 5u);

    const std::string grown = content_of(1, 1048576);
    s.scratch.write("compartida/notas.txt", grown);
    // The viewer still holds the listed size of 5 while the file now has 1 MiB. The batch is
    // queued all the same, and the refusal comes with the finished event.
    ASSERT_TRUE(s.engines.viewer->download({"notas.txt"}, s.destination().string()).ok());
    auto refused = s.viewer_delegate->wait_for("download_finished", wait);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->number, 0u);
    EXPECT_EQ(refused->error, std::string(viewer::changed_since_listed));
    EXPECT_TRUE(nothing_received(*s.viewer_delegate));
    EXPECT_TRUE(std::filesystem::is_empty(s.destination()));

    // A new listing shows the new size, and the file comes whole.
    s.engines.viewer->browse("");
    // Waits for the second listing, as the first is already on record; the finished event below is
    // counted the same way.
    ASSERT_TRUE(s.viewer_delegate->wait_for("dir_listing", wait, 2));
    ASSERT_TRUE(s.engines.viewer->download({"notas.txt"}, s.destination().string()).ok());
    auto finished = s.viewer_delegate->wait_for("download_finished", wait, 2);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->error, std::nullopt);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing a megabyte of bytes, as
    // EXPECT_EQ would.
    EXPECT_TRUE(s.scratch.read("descargas/notas.txt") == grown);
}

TEST(Downloads, AFileLargerThanTheFreeSpaceIsRefusedBeforeAnyByte) {
    if (!ov::testing::signal::private_netns_allowed())
        GTEST_SKIP() << "the small disk needs private namespaces";
    OV_SIGNAL_TEST_ISOLATED();
    constexpr std::uint64_t mib = 1048576;
    SharingEngines s;
    // Beside the reserve kept_free, the disk has at most 20 MiB for a file of 200 MiB.
    ov::testing::SmallDisk disk(s.scratch, client::files::kept_free + 20 * mib);
    ASSERT_TRUE(disk.mounted());
    // Sparse: a large file that costs the host no disk.
    std::filesystem::resize_file(s.scratch.write("compartida/grande.iso", ""), 200 * mib);
    s.connect();
    s.engines.viewer->browse("");
    ASSERT_TRUE(s.viewer_delegate->wait_for("dir_listing", wait));

    ASSERT_TRUE(s.engines.viewer->download({"grande.iso"}, disk.path().string()).ok());
    auto refused = s.viewer_delegate->wait_for("download_finished", wait);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->number, 0u);
    // The number in the message is the room needed: the file's 209,715,200 bytes plus the reserve.
    EXPECT_EQ(refused->error,
              "No queda espacio en el disco de este equipo: " + std::to_string(200 * mib + files::kept_free));
    EXPECT_TRUE(nothing_received(*s.viewer_delegate));
    EXPECT_TRUE(std::filesystem::is_empty(disk.path()));
}

TEST(Downloads, TheViewerChecksABatchBeforeQueueingIt) {
    OV_SIGNAL_TEST_ISOLATED();
    SharingEngines s;
    s.connect();
    // One batch: how many times the same path is asked for, the destination folder, and the error
    // expected, or nullopt where the batch must be accepted.
    struct Row {
        std::string name;
        std::size_t paths;
        std::string folder;
        std::optional<std::string> error;
    };
    // 101 is one past the limit of 100. "compartida/archivo" is a regular file, so no folder can
    // be made beneath it.
    const std::vector<Row> rows = {
        {"too_many", 101, s.destination().string(), "Puedes descargar hasta 100 archivos a la vez"},
        {"blank_folder", 1, "  \t", "No se ha podido crear la carpeta de descargas"},
        {"folder_under_a_file", 1, (s.scratch / "compartida/archivo/sub").string(),
         "No se ha podido crear la carpeta de descargas"},
        {"nothing_to_do", 0, (s.scratch / "nunca").string(), std::nullopt},
        {"parents_made", 1, (s.scratch / "a/b/c").string(), std::nullopt},
    };
    // Must exist before the loop: one row needs it as an obstacle in its folder's path, and the
    // rows ask for it by name.
    s.scratch.write("compartida/archivo", "x");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto queued = s.engines.viewer->download(std::vector<std::string>(row.paths, "archivo"), row.folder);
        EXPECT_EQ(queued.ok(), !row.error);
        if (!queued.ok() && row.error) {
            EXPECT_EQ(queued.error(), CoreError::invalid_argument(*row.error));
        }
    }
    // An empty batch is accepted without making its folder.
    EXPECT_FALSE(std::filesystem::exists(s.scratch / "nunca"));
    // Checked without waiting for an event: the folder and its missing parents exist once
    // download() has returned.
    EXPECT_TRUE(std::filesystem::is_directory(s.scratch / "a/b/c"));
}

TEST(Downloads, WithoutALiveSessionBrowsingAndDownloadingAreRefused) {
    OV_SIGNAL_TEST_ISOLATED();
    SharingEngines s;
    // Before any connection: the id is still taken, and the answer comes later.
    EXPECT_EQ(s.engines.viewer->browse(""), 1u);
    auto before = s.viewer_delegate->wait_for("dir_listing", wait);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->number, 1u);
    EXPECT_EQ(before->error, no_session);
    // Unlike browse(), download() refuses at once through its result when there is no session.
    EXPECT_EQ(s.engines.viewer->download({"a.txt"}, s.destination().string()).error(),
              CoreError::invalid_argument(no_session));

    // After the host ended the session.
    s.connect();
    s.engines.host.disconnect_viewer("La sesión ha terminado");
    // The viewer must have learned of the end first; until then it could still take the session
    // for live.
    ASSERT_TRUE(s.viewer_delegate->wait_for("closed", wait));
    // Request numbers go on across sessions: the browse before the connection took 1.
    EXPECT_EQ(s.engines.viewer->browse("docs"), 2u);
    auto after = s.viewer_delegate->wait_for("dir_listing", wait, 2);
    ASSERT_TRUE(after);
    // The recorded text joins the path and the error with '|'.
    EXPECT_EQ(after->text, "docs|" + no_session);
    EXPECT_TRUE(after->entries.empty());
    EXPECT_EQ(s.engines.viewer->download({"a.txt"}, s.destination().string()).error(),
              CoreError::invalid_argument(no_session));
    EXPECT_FALSE(std::filesystem::exists(s.destination()));
}

TEST(Downloads, AHostThatSharesNothingRefusesBrowsingAndDownloads) {
    OV_SIGNAL_TEST_ISOLATED();
    auto viewer_delegate = std::make_shared<RecordingDelegate>();
    TwoEngines engines(viewer_delegate);
    ov::testing::ScratchFolder scratch;
    ASSERT_TRUE(engines.connect(false).ok());
    ASSERT_TRUE(viewer_delegate->wait_for("connected", wait));
    const std::string not_sharing =
        "El otro equipo no comparte sus archivos (está desactivado en sus ajustes)";
    // With a live session the batch is queued even though nothing is shared; the refusal arrives
    // in the finished event.
    ASSERT_TRUE(engines.viewer->download({"a.txt"}, (scratch / "d").string()).ok());
    auto finished = viewer_delegate->wait_for("download_finished", wait);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->error, not_sharing);
    engines.viewer->browse("");
    auto listing = viewer_delegate->wait_for("dir_listing", wait);
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->error, not_sharing);
}

}  // namespace
}  // namespace ov::client
