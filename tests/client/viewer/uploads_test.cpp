/*
 * Sends real files from a viewer engine to a host engine and checks both what lands in the host's
 * folder and what each side's application is told. Each test builds an `Uploads`, whose
 * constructor points the host at a receiving folder and opens the session, then writes source
 * files into `outbox` and calls `send_files`. Outcomes arrive asynchronously, so the tests wait on
 * events kept by the viewer's delegate and on text lines kept by the host's, and only then look at
 * the disk. Callbacks that act in the middle of a transfer are installed before the batch is sent.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "client/files/free_space.hpp"
#include "testing/engines/two_engines.hpp"
#include "tests/client/files/scratch_folder.hpp"
#include "tests/client/files/small_disk.hpp"
#include "tests/client/viewer/recording_delegate.hpp"
#include "tests/testing/signal_server/signal_harness.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;

constexpr auto wait = 10000ms;
// 100 MiB, as 100 * 1024 * 1024 bytes.
constexpr std::uint64_t relayed_limit = 104857600;

// Bytes whose position shows in their value, so that a misplaced or lost
// chunk changes the file.
std::string patterned(std::size_t size) {
    std::string bytes(size, '\0');
    // The first term alone repeats every 256 bytes, so swapped 64 KiB blocks would look the same.
    // Adding `i / 65536` shifts each block by one: byte 0 is 0, while byte 65536 is 1. Blocks
    // repeat only after 256 of them, 16 MiB, well beyond the sizes used here.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 65536) & 0xff);
    return bytes;
}

// A file of `size` zero bytes that takes no room.
std::string sparse(const ov::testing::ScratchFolder& folder, const std::string& name, std::uint64_t size) {
    const auto path = folder.write(name, "");
    // Growing an empty file leaves a hole that reads as zeros, so tests can offer hundreds of MiB
    // without writing them.
    std::filesystem::resize_file(path, size);
    return path.string();
}

std::vector<std::string> entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order. Sorting lets callers compare with a literal list,
    // which must itself be in sorted order.
    std::sort(names.begin(), names.end());
    return names;
}

// Waits until the folder holds exactly `expected`.
bool settles_to(const std::filesystem::path& folder, const std::vector<std::string>& expected) {
    // The host may still be removing or renaming files when the viewer hears the result, so the
    // listing is polled. The match is exact: a leftover partial file keeps this from succeeding
    // and it gives up after 10 s.
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (entries(folder) != expected) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The viewer's recording delegate, made before the engines that use it.
struct ViewerRecording {
    // It sits in a base of its own because bases are built in the order listed and before any
    // member: as a member of `Uploads` it would still be unset when handed to the `TwoEngines`
    // constructor.
    std::shared_ptr<RecordingDelegate> viewer_delegate = std::make_shared<RecordingDelegate>();
};

// Two engines in a session, the host receiving into `inbox`.
struct Uploads : ViewerRecording, ov::testing::TwoEngines {
    // The host receives into `folder` when one is given.
    explicit Uploads(bool relayed = false, const std::filesystem::path& folder = {})
        : TwoEngines(viewer_delegate) {
        // Set before connecting, so the host has its folder before any batch can arrive. `inbox`
        // is already built here, since members are initialised before the constructor's body runs.
        host_delegate->files_folder = (folder.empty() ? inbox.path() : folder).string();
        hold_session(relayed);
    }

    // Connects and waits until both sides hold the session.
    void hold_session(bool relayed) {
        // `ASSERT_*` returns from the enclosing function, which a constructor does not allow,
        // hence this separate void method. A failure here leaves only this method: it is recorded,
        // but the test's body still runs.
        ASSERT_TRUE(connect(relayed).ok());
        ASSERT_TRUE(viewer_delegate->wait_for("connected", wait));
        ASSERT_TRUE(host_delegate->wait_for("connected session-7", wait));
    }

    // Counts the host's lines so far that begin with "received", one for each batch it reported as
    // saved.
    std::size_t received_reports() const {
        const auto lines = host_delegate->lines();
        return static_cast<std::size_t>(std::count_if(
            lines.begin(), lines.end(), [](const auto& line) { return line.starts_with("received"); }));
    }

    // The host side's delegate, inherited from `TwoEngines`, under a name that tells it apart from
    // `viewer_delegate`.
    const std::shared_ptr<ov::testing::SessionDelegate> host_delegate = delegate;
    ov::testing::ScratchFolder outbox;
    ov::testing::ScratchFolder inbox;
};

TEST(Uploads, ABatchOfTwoFilesArrivesByteExactAndIsReportedOnce) {
    OV_SIGNAL_TEST_ISOLATED();
    Uploads engines;
    const std::string small = patterned(1000);
    const std::string large = patterned(5 * 1048576);
    const std::vector<std::string> paths = {engines.outbox.write("informe.pdf", small).string(),
                                            engines.outbox.write("video.bin", large).string()};
    ASSERT_TRUE(engines.viewer->send_files(paths).ok());

    auto finished = engines.viewer_delegate->wait_for("files_finished", wait);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->number, 2u);
    EXPECT_EQ(finished->count, 2u);
    EXPECT_EQ(finished->error, std::nullopt);

    auto report = engines.host_delegate->wait_for("received", wait);
    EXPECT_EQ(report, "received " + engines.inbox.path().string() + " informe.pdf,video.bin");
    EXPECT_EQ(entries(engines.inbox.path()), (std::vector<std::string>{"informe.pdf", "video.bin"}));
    EXPECT_EQ(engines.inbox.read("informe.pdf"), small);
    // Compared inside `EXPECT_TRUE` so that a mismatch does not print two 5 MiB strings.
    EXPECT_TRUE(engines.inbox.read("video.bin") == large) << "the 5 MiB file differs";
    // A second report can only be ruled out by giving it time to come.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(engines.received_reports(), 1u);

    // Progress starts at nothing, never goes back, and ends with the whole batch.
    const auto progress = engines.viewer_delegate->of_kind("files_progress");
    ASSERT_GE(progress.size(), 4u);
    // 1000 + 5242880 = 5243880 bytes. Progress counts over the whole batch, not file by file.
    const std::uint64_t total = small.size() + large.size();
    EXPECT_EQ(progress.front().bytes, 0u);
    EXPECT_EQ(progress.front().text, "informe.pdf");
    EXPECT_EQ(progress.back().bytes, total);
    EXPECT_EQ(progress.back().text, "video.bin");
    for (std::size_t i = 0; i < progress.size(); ++i) {
        EXPECT_EQ(progress[i].total, total);
        EXPECT_EQ(progress[i].count, 2u);
        if (i > 0) {
            EXPECT_GE(progress[i].bytes, progress[i - 1].bytes);
        }
    }
}

TEST(Uploads, TheRelayedLimitTakesExactly100MiBAndRefusesOneByteMore) {
    OV_SIGNAL_TEST_ISOLATED();
    Uploads engines(true);
    // One byte over, 104857601. The refusal comes as a `files_finished` event with nothing saved,
    // while `send_files` itself succeeds.
    const std::string over = sparse(engines.outbox, "mas.bin", relayed_limit + 1);
    ASSERT_TRUE(engines.viewer->send_files({over}).ok());
    auto refused = engines.viewer_delegate->wait_for("files_finished", wait);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->number, 0u);
    EXPECT_EQ(refused->error, "Algún archivo supera los 2 GB, el máximo por archivo");

    const std::string exact = sparse(engines.outbox, "limite.bin", relayed_limit);
    ASSERT_TRUE(engines.viewer->send_files({exact}).ok());
    // The 2 asks for the second `files_finished`; without it the earlier refusal would satisfy the
    // wait. The longer limit leaves time for 100 MiB to cross the relayed path.
    auto saved = engines.viewer_delegate->wait_for("files_finished", 120s, 2);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->number, 1u);
    EXPECT_EQ(saved->error, std::nullopt);
    EXPECT_EQ(std::filesystem::file_size(engines.inbox / "limite.bin"), relayed_limit);
    EXPECT_EQ(entries(engines.inbox.path()), std::vector<std::string>{"limite.bin"});
}

TEST(Uploads, CancellingMidFileLeavesNoPartialFileAndTheSessionGoesOn) {
    OV_SIGNAL_TEST_ISOLATED();
    Uploads engines;
    Viewer* viewer = engines.viewer.get();
    std::atomic<bool> cancelled{false};
    engines.viewer_delegate->inside_files_progress = [&](const Event& event) {
        // Acts only strictly between the first and last byte. `exchange` comes last in the
        // condition, so the flag is set only by a progress event in mid-file, and later events
        // find it set and do not cancel again.
        if (event.bytes > 0 && event.bytes < event.total && !cancelled.exchange(true)) viewer->cancel_files();
    };
    ASSERT_TRUE(engines.viewer->send_files({sparse(engines.outbox, "grande.bin", 256 * 1048576)}).ok());

    auto finished = engines.viewer_delegate->wait_for("files_finished", wait);
    ASSERT_TRUE(finished);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(finished->number, 0u);
    EXPECT_EQ(finished->error, "Envío cancelado");
    EXPECT_TRUE(settles_to(engines.inbox.path(), {}));
    EXPECT_EQ(engines.received_reports(), 0u) << "a batch with nothing saved is not reported";

    // The same session must take a new batch after the cancellation.
    ASSERT_TRUE(engines.viewer->send_files({engines.outbox.write("despues.txt", "sigue").string()}).ok());
    auto next = engines.viewer_delegate->wait_for("files_finished", wait, 2);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->error, std::nullopt);
    EXPECT_EQ(engines.inbox.read("despues.txt"), "sigue");
}

TEST(Uploads, ADisconnectMidBatchReportsTheFilesAlreadySaved) {
    OV_SIGNAL_TEST_ISOLATED();
    Uploads engines;
    Viewer* viewer = engines.viewer.get();
    std::atomic<bool> closed{false};
    engines.viewer_delegate->inside_files_progress = [&](const Event& event) {
        // The first file is 1000 bytes, so one file saved and more than 1000 bytes counted means
        // the second is under way. Closing then must leave `primero.txt` saved and drop the
        // partial `segundo.bin`.
        if (event.number == 1 && event.bytes > 1000 && !closed.exchange(true)) viewer->close();
    };
    const std::vector<std::string> paths = {engines.outbox.write("primero.txt", patterned(1000)).string(),
                                            sparse(engines.outbox, "segundo.bin", 256 * 1048576)};
    ASSERT_TRUE(engines.viewer->send_files(paths).ok());

    auto report = engines.host_delegate->wait_for("received", wait);
    EXPECT_EQ(report, "received " + engines.inbox.path().string() + " primero.txt");
    EXPECT_TRUE(closed);
    EXPECT_TRUE(engines.host_delegate->wait_for("disconnected session-7", wait));
    EXPECT_TRUE(settles_to(engines.inbox.path(), {"primero.txt"}));
    // A viewer that closed the session itself hears no result for the batch; only the host reports
    // what was saved.
    EXPECT_TRUE(engines.viewer_delegate->of_kind("files_finished").empty());
}

TEST(Uploads, AFinalNameNeverReplacesAnExistingFile) {
    OV_SIGNAL_TEST_ISOLATED();
    Uploads engines;
    engines.inbox.write("notas.txt", "original");
    // Takes the (1) name through its partial file alone. `notas.txt` is taken and `notas (1).txt`
    // is still being received by another transfer, so the new file must become `notas (2).txt`.
    engines.inbox.write("notas (1).txt.ovpart", "otra transferencia");
    ASSERT_TRUE(engines.viewer->send_files({engines.outbox.write("notas.txt", "nuevo").string()}).ok());

    auto report = engines.host_delegate->wait_for("received", wait);
    EXPECT_EQ(report, "received " + engines.inbox.path().string() + " notas (2).txt");
    EXPECT_EQ(engines.inbox.read("notas.txt"), "original");
    EXPECT_EQ(engines.inbox.read("notas (2).txt"), "nuevo");
}

TEST(Uploads, ABatchStopsAtTheFirstFileTheHostsDiskCannotTakeAndLeavesNothingOfIt) {
    if (!ov::testing::signal::private_netns_allowed())
        GTEST_SKIP() << "the small disk needs private namespaces";
    OV_SIGNAL_TEST_ISOLATED();
    constexpr std::uint64_t mib = 1048576;
    ov::testing::ScratchFolder scratch;
    // Room for 20 MiB above the reserve `kept_free`. Two files of 8 MiB leave 4 MiB, too little
    // for the third.
    ov::testing::SmallDisk disk(scratch, files::kept_free + 20 * mib);
    ASSERT_TRUE(disk.mounted());
    Uploads engines(false, disk.path());

    // Two files of 8 MiB fit above what the disk keeps free; a third does not.
    const std::string eight = patterned(8 * mib);
    std::vector<std::string> paths;
    for (const char* name : {"uno.bin", "dos.bin", "tres.bin"})
        paths.push_back(engines.outbox.write(name, eight));
    ASSERT_TRUE(engines.viewer->send_files(paths).ok());
    auto finished = engines.viewer_delegate->wait_for("files_finished", wait);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->number, 2u);
    // The figure in the text is the room needed, not the room left: the refused file's size plus
    // the reserve, in bytes.
    EXPECT_EQ(finished->error,
              "No queda espacio en el disco del otro equipo: " + std::to_string(8 * mib + files::kept_free));
    // The host's person hears of it too, as a refusal for room on that
    // computer's own disk, with the same room.
    EXPECT_EQ(
        engines.host_delegate->wait_for("error", wait),
        "error No queda espacio en el disco de este equipo: " + std::to_string(8 * mib + files::kept_free));
    EXPECT_TRUE(settles_to(disk.path(), {"dos.bin", "uno.bin"}));

    // A file larger than the whole disk is refused before any of its bytes.
    const std::size_t before = engines.viewer_delegate->of_kind("files_progress").size();
    ASSERT_TRUE(engines.viewer->send_files({sparse(engines.outbox, "grande.bin", 200 * mib)}).ok());
    auto refused = engines.viewer_delegate->wait_for("files_finished", wait, 2);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->number, 0u);
    EXPECT_EQ(refused->error, "No queda espacio en el disco del otro equipo: " +
                                  std::to_string(200 * mib + files::kept_free));
    const std::string refused_large =
        "error No queda espacio en el disco de este equipo: " + std::to_string(200 * mib + files::kept_free);
    // Waits for the full text, since plain "error" would match the refusal of the first batch.
    EXPECT_EQ(engines.host_delegate->wait_for(refused_large, wait), refused_large);
    const auto progress = engines.viewer_delegate->of_kind("files_progress");
    for (std::size_t i = before; i < progress.size(); ++i) EXPECT_EQ(progress[i].bytes, 0u) << i;
    EXPECT_TRUE(settles_to(disk.path(), {"dos.bin", "uno.bin"}));
}

TEST(Uploads, SendFilesRefusesOnceTheConnectionHasEnded) {
    OV_SIGNAL_TEST_ISOLATED();
    Uploads engines;
    const std::string file = engines.outbox.write("a.txt", "a").string();
    engines.host.disconnect_viewer("La sesión ha terminado");
    // Until the viewer has seen the end, it could still accept the batch.
    ASSERT_TRUE(engines.viewer_delegate->wait_for("closed", wait));
    // The file exists, so the refusal can only come from the session. It is returned directly, not
    // sent later as an event.
    auto refused = engines.viewer->send_files({file});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), CoreError::invalid_argument("No hay ninguna sesión abierta"));
}

}  // namespace
}  // namespace ov::client
