#include "client/host/session_writer.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "client/lib/runtime.hpp"
#include "proto/crypto/x25519.hpp"
#include "testing/streams/small_frames_only.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;

TEST(HostSessionWriter, AFailedBulkWriteEndsTheSessionWithNothingElseToWrite) {
    auto control = make_bounded_queue<proto::HostToViewer>(16);
    auto bulk = make_bounded_queue<proto::HostToViewer>(4);
    auto ends = make_bounded_queue<EndRequest>(1);
    auto stop = make_bounded_queue<std::monostate>(1);
    auto channel = std::make_shared<ViewerChannel>(control.first, std::move(ends.first));
    bulk.first.try_push(proto::to_viewer::DownloadChunk{1, 0, std::vector<std::uint8_t>(1000, 'x')});

    auto done = asio::co_spawn(
        Runtime::get().executor(),
        run_writer(WriterInputs{std::move(control.second), std::move(bulk.second), channel,
                                std::make_unique<ov::testing::SmallFramesOnly>(),
                                proto::Sealer(proto::generate_secret()), std::move(stop.second)}),
        asio::use_future);
    // The control queue stays open and nothing more is queued: the writer
    // must still learn of the failure, hand it on and end.
    ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
    std::optional<EndRequest> end = ends.second.try_pop();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->reason, "write message: link down");
    EXPECT_FALSE(end->drain_first);
}

}  // namespace
}  // namespace ov::client
