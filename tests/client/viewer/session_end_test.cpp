// A viewer session's end leaves nothing of it running on state it let go.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/client/files/scratch_folder.hpp"
#include "tests/client/viewer/session_harness.hpp"

namespace ov::client::viewer {
namespace {

using namespace std::chrono_literals;
namespace to_host = proto::to_host;
namespace to_viewer = proto::to_viewer;

using testing_session::SessionHarness;

// Waits until the viewer has started `count` writes in all.
bool wait_for_writes(const ov::testing::SendRecord& record, std::size_t count) {
    const auto give_up = std::chrono::steady_clock::now() + 5s;
    while (record.writes().size() < count) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(ViewerSessionEnd, AFileWriteInFlightKeepsItsStreamAndTheStreamEndsCleanlyAfterIt) {
    ov::testing::ScratchFolder folder;
    ViewerTiming timing;
    timing.ping_period = 1h;  // the probe only
    // The viewer's stream holds two writes: the third waits for the host to read.
    SessionHarness h(timing, 2);
    h.start();
    h.host_writes(to_viewer::FileLimits{1 << 24, std::nullopt});
    constexpr std::size_t file_size = 4 * 1024 * 1024;
    file_cmd::Send batch;
    batch.files.push_back(
        {folder.write("grande.bin", std::string(file_size, 'x')).string(), "grande.bin", file_size});
    h.files.try_push(std::move(batch));
    ASSERT_TRUE(h.host_reads());  // the probe
    ASSERT_TRUE(h.host_reads());  // the offer
    h.host_writes(to_viewer::FileAck{1, 0});
    // Two chunks wait in the stream, and a third is being written behind the writer.
    ASSERT_TRUE(wait_for_writes(*h.viewer_send_record, 5));

    h.host_finishes();
    auto end = h.end();
    ASSERT_TRUE(end.has_value());
    ASSERT_TRUE(end->ok());

    // The host reads on: the chunk in flight arrives, then the stream ends
    // as finished, not as dropped under the write.
    std::size_t chunks = 0;
    while (auto message = h.host_reads()) {
        EXPECT_TRUE(std::holds_alternative<to_host::FileChunk>(*message));
        ++chunks;
    }
    EXPECT_GE(chunks, 3u);
    EXPECT_FALSE(h.viewer_send_record->dropped_while_writing());
    EXPECT_TRUE(h.viewer_send_record->finished());
}

}  // namespace
}  // namespace ov::client::viewer
