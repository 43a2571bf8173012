// The host's download data waits for a downloader that falls behind only up
// to a few MiB; beyond that the session stops reading, so that QUIC flow
// control slows the host.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "tests/client/files/scratch_folder.hpp"
#include "tests/client/viewer/session_harness.hpp"

namespace ov::client::viewer {
namespace {

using namespace std::chrono_literals;
using testing_session::SessionHarness;
namespace to_viewer = proto::to_viewer;

constexpr std::size_t mebibyte = 1024 * 1024;

TEST(ViewerDownloads, ADownloaderThatFallsBehindHoldsTheHostsDataToAFewMebibytes) {
    ov::testing::ScratchFolder folder;
    SessionHarness h;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> stalled{false};
    h.delegate->inside_download_progress = [released, &stalled] {
        stalled = true;
        released.wait();
    };
    h.start();
    h.host_writes(to_viewer::SharedRoot{"Compartida"});
    // The downloader reports the batch's first file and stays inside the report.
    ASSERT_EQ(h.downloads.try_push(StartDownload{{{{"a.bin", std::nullopt}}, folder.path().string()}}),
              PushResult::pushed);
    while (!stalled) std::this_thread::sleep_for(1ms);

    // Meanwhile the host sends 7 MiB of data in its largest chunks, then
    // something more: what the session does not take waits in the stream,
    // which holds 64 writes.
    constexpr std::size_t chunk = proto::max_file_chunk_bytes;
    constexpr std::size_t chunks = 7 * mebibyte / chunk;
    h.host_writes(to_viewer::DownloadStart{1, "a.bin", chunks * chunk});
    for (std::size_t i = 0; i < chunks; ++i) {
        h.host_writes(to_viewer::DownloadChunk{1, i * chunk, proto::Bytes(chunk, 0x5A)});
    }
    h.host_writes(to_viewer::Clipboard{"detrás de los datos"});
    // The session holds at most 4 MiB for the downloader and then waits.
    EXPECT_FALSE(h.delegate->wait_for("clipboard", 500ms));

    release.set_value();
    EXPECT_TRUE(h.delegate->wait_for("clipboard", 10s));
    h.host_finishes();
    EXPECT_TRUE(h.end().has_value());
}

}  // namespace
}  // namespace ov::client::viewer
