// Uploads under a host that stops taking them, and transfers that the
// session's end cuts short: each ends with a text, at once.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <variant>

#include "tests/client/files/scratch_folder.hpp"
#include "tests/client/viewer/session_harness.hpp"

namespace ov::client::viewer {
namespace {

using namespace std::chrono_literals;
namespace to_host = proto::to_host;
namespace to_viewer = proto::to_viewer;
using testing_session::SessionHarness;

constexpr std::size_t file_size = 4 * 1024 * 1024;

ViewerTiming quiet_timing() {
    ViewerTiming timing;
    timing.ping_period = 1h;  // the probe only
    timing.silence = 1h;
    timing.send_stall = 1h;
    return timing;
}

// Offers one large file and lets the host accept it.
void start_upload(SessionHarness& h, ov::testing::ScratchFolder& folder) {
    h.host_writes(to_viewer::FileLimits{1 << 30, std::nullopt});
    file_cmd::Send batch;
    batch.files.push_back(
        {folder.write("grande.bin", std::string(file_size, 'x')).string(), "grande.bin", file_size});
    h.files.try_push(std::move(batch));
    // The probe and any pings come first.
    auto offer = h.host_reads_no_ping();
    ASSERT_TRUE(offer && std::holds_alternative<to_host::FileOffer>(*offer));
    h.host_writes(to_viewer::FileAck{1, 0});
}

TEST(ViewerUpload, AHostThatStopsAcknowledgingFailsTheBatchOnceItAnsweredALaterPing) {
    ov::testing::ScratchFolder folder;
    ViewerTiming timing = quiet_timing();
    timing.ping_period = 100ms;
    timing.transfer_stall = 300ms;
    SessionHarness h(timing);
    h.start();
    start_upload(h, folder);

    // The stream took the send window's worth and the host reads on, but
    // its acknowledgements may still be on their way behind other data:
    // until it answers a ping written after the data, the upload waits.
    EXPECT_FALSE(h.delegate->wait_for("files_finished", 1500ms)) << "failed while the host owed nothing";

    // The host answers the pings, and never the data.
    const auto give_up = std::chrono::steady_clock::now() + 5s;
    while (h.delegate->of_kind("files_finished").empty() && std::chrono::steady_clock::now() < give_up) {
        auto message = h.host_reads();
        ASSERT_TRUE(message);
        if (auto* ping = std::get_if<to_host::Ping>(&*message)) h.host_writes(to_viewer::Echo{ping->time_us});
    }
    auto finished = h.delegate->wait_for("files_finished", 1000ms);
    ASSERT_TRUE(finished) << "the upload waited on for acknowledgements that never came";
    EXPECT_EQ(finished->error, "el otro equipo ha dejado de recibir datos");
    EXPECT_EQ(finished->number, 0u);
}

TEST(ViewerUpload, TheLastProgressOfABurstOfAcknowledgementsIsReported) {
    ov::testing::ScratchFolder folder;
    SessionHarness h(quiet_timing());
    h.start();
    start_upload(h, folder);
    // The send window's worth, acknowledged faster than the reports' pace;
    // then the host goes quiet.
    for (int chunk = 0; chunk < 8; ++chunk) ASSERT_TRUE(h.host_reads());
    for (std::uint64_t acked = 131072; acked <= 524288; acked += 131072)
        h.host_writes(to_viewer::FileAck{1, acked});

    const auto deadline = std::chrono::steady_clock::now() + 5s;
    std::uint64_t shown = 0;
    while (shown < 524288 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        auto reports = h.delegate->of_kind("files_progress");
        if (!reports.empty()) shown = reports.back().bytes;
    }
    EXPECT_EQ(shown, 524288u) << "the burst's last progress was never reported";
}

TEST(ViewerUpload, CancelFinishesAtOnceWithTheLaneFull) {
    ov::testing::ScratchFolder folder;
    // Once the host has read the probe and the offer, the stream holds five
    // chunks; the sixth waits in its write, the seventh in the writer and the
    // eighth in the lane. That fills the send window: the upload waits for
    // the host, who reads nothing more.
    SessionHarness h(quiet_timing(), 5);
    h.start();
    start_upload(h, folder);
    std::this_thread::sleep_for(300ms);

    ASSERT_EQ(h.files.try_push(file_cmd::Cancel{}), PushResult::pushed);
    auto finished = h.delegate->wait_for("files_finished", 5000ms);
    ASSERT_TRUE(finished) << "the cancel waited for the lane";
    EXPECT_EQ(finished->error, "Envío cancelado");
}

TEST(ViewerSessionEnd, TransfersCutShortReportTheSessionsReasonBeforeItEnds) {
    ov::testing::ScratchFolder folder;
    SessionHarness h(quiet_timing());
    h.start();
    h.host_writes(to_viewer::SharedRoot{"Casa"});
    start_upload(h, folder);
    const std::string downloads = (folder.path() / "descargas").string();
    std::filesystem::create_directories(downloads);
    h.downloads.try_push(StartDownload{{{{"grande.bin", std::nullopt}}, downloads}});
    bool requested = false;
    while (!requested) {
        auto message = h.host_reads();
        ASSERT_TRUE(message);
        requested = std::holds_alternative<to_host::Download>(*message);
    }
    h.host_writes(to_viewer::DownloadStart{1, "grande.bin", file_size});

    h.host_finishes();
    auto end = h.end();
    ASSERT_TRUE(end.has_value());
    ASSERT_TRUE(end->ok());
    // Both are known by the time the session's end is.
    const auto uploads = h.delegate->of_kind("files_finished");
    const auto downloaded = h.delegate->of_kind("download_finished");
    ASSERT_EQ(uploads.size(), 1u);
    ASSERT_EQ(downloaded.size(), 1u);
    EXPECT_EQ(uploads[0].error, "el equipo remoto cerró la sesión");
    EXPECT_EQ(downloaded[0].error, "el equipo remoto cerró la sesión");
    EXPECT_EQ(downloaded[0].text, downloads);
}

TEST(ViewerSessionEnd, AnUploadCutShortByAFailedWriteReportsTheSessionsReason) {
    ov::testing::ScratchFolder folder;
    SessionHarness h(quiet_timing());
    h.start();
    start_upload(h, folder);
    // The host stops taking the stream: the writer fails, and the upload's
    // lane closes with it, before the session has ended.
    h.host_recv.reset();

    auto end = h.end();
    ASSERT_TRUE(end.has_value());
    ASSERT_FALSE(end->ok());
    const auto uploads = h.delegate->of_kind("files_finished");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].error, end->error().text());
}

}  // namespace
}  // namespace ov::client::viewer
