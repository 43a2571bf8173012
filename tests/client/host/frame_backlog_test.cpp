#include "client/host/frame_backlog.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "tests/client/net/read_stall_cases.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using Clock = FrameBacklog::Clock;

const Clock::time_point t0 = Clock::time_point{} + 1h;

// A transport that has taken `written` bytes and sent `sent` of them.
std::shared_ptr<proto::SendProgress> transport(std::uint64_t written, std::uint64_t sent) {
    auto progress = std::make_shared<proto::SendProgress>();
    progress->written = written;
    progress->sent = sent;
    return progress;
}

TEST(FrameBacklogTest, AFrameHeldUnsentPastTheLimitStallsUntilItsLastByteIsSent) {
    auto progress = transport(1000, 0);
    FrameBacklog backlog(progress);
    backlog.frame_written(t0);
    EXPECT_FALSE(backlog.stalled(t0 + FrameBacklog::max_wait)) << "at the limit";
    EXPECT_TRUE(backlog.stalled(t0 + FrameBacklog::max_wait + 1ns));
    progress->sent = 999;
    EXPECT_TRUE(backlog.stalled(t0 + 1s)) << "one byte of it still waits";
    progress->sent = 1000;
    EXPECT_FALSE(backlog.stalled(t0 + 1s));
}

TEST(FrameBacklogTest, OnlyTheOldestFrameStillWaitingCounts) {
    auto progress = transport(1000, 0);
    FrameBacklog backlog(progress);
    backlog.frame_written(t0);
    progress->written = 5000;  // file data, then a second frame
    backlog.frame_written(t0 + 90ms);
    EXPECT_TRUE(backlog.stalled(t0 + 150ms));
    progress->sent = 1000;
    EXPECT_FALSE(backlog.stalled(t0 + 150ms)) << "the second frame has waited 60 ms";
    EXPECT_TRUE(backlog.stalled(t0 + 191ms));
    progress->sent = 5000;
    EXPECT_FALSE(backlog.stalled(t0 + 10s));
}

// While file data goes, a frame is held back when what waits unsent before
// it takes the viewer longer than the limit, at the rate it acknowledges
// the stream (here 64 KB/s, 6.4 KB in the limit); without file data, bytes
// waiting unsent alone hold no frame back.
TEST(FrameBacklogTest, AFrameWaitsNotBehindFileDataThatTakesTheViewerLongerThanTheLimit) {
    for (const bool file_data : {true, false}) {
        SCOPED_TRACE(file_data ? "beside file data" : "without file data");
        auto progress = transport(0, 0);
        FrameBacklog backlog(progress);
        for (int i = 0; i <= 20; ++i) {
            progress->acked = static_cast<std::uint64_t>(i) * 3'200;
            EXPECT_FALSE(backlog.stalled(t0 + i * 50ms));
        }
        if (file_data) backlog.file_data_written(t0 + 1s);
        progress->sent = progress->acked.load();
        progress->written = progress->sent + 65'536;
        EXPECT_EQ(backlog.stalled(t0 + 1s + 1ms), file_data);
        if (file_data) {
            // 64 KiB at 64 KB/s: file data waits 2/3 of the time one chunk takes.
            EXPECT_EQ(backlog.file_data_share_wait(t0 + 1s + 1ms), std::chrono::nanoseconds(682'666'666));
        } else {
            EXPECT_FALSE(backlog.file_data_share_wait(t0 + 1s + 1ms));
        }
        progress->sent = progress->written - 6'000;
        EXPECT_FALSE(backlog.stalled(t0 + 1s + 2ms)) << "6 KB left unsent";
    }
}

// Frames held back count for file data only where one message of it (64 KiB)
// takes the viewer longer than `long_hold`: not at 1 MB/s.
TEST(FrameBacklogTest, FramesHeldBackOnAFastPathLeaveFileDataAlone) {
    auto progress = transport(0, 0);
    FrameBacklog backlog(progress);
    for (int i = 0; i <= 20; ++i) {
        progress->acked = static_cast<std::uint64_t>(i) * 50'000;
        EXPECT_FALSE(backlog.stalled(t0 + i * 50ms));
    }
    progress->written = progress->acked + 1'000;
    backlog.frame_written(t0 + 1s);
    EXPECT_TRUE(backlog.stalled(t0 + 1s + FrameBacklog::max_wait + 1ms));
    EXPECT_FALSE(backlog.file_data_share_wait(t0 + 1s + FrameBacklog::max_wait + 2ms));
}

TEST(FrameBacklogTest, AStreamWithoutTransportProgressNeverStalls) {
    FrameBacklog backlog;
    backlog.frame_written(t0);
    EXPECT_FALSE(backlog.stalled(t0 + 1h));
    EXPECT_FALSE(backlog.silent(t0 + 1h));
}

// Bytes of a frame, or of any other message (a listing the viewer asked for
// on an unchanged screen), that the viewer takes slowly, or not at all.
TEST(FrameBacklogTest, AViewerFallsSilentOnlyWhenItTakesNothingForTheLimit) {
    static_assert(FrameBacklog::max_silence == ov::testing::read_stall::limit);
    ov::testing::read_stall::expect_cases(
        [](std::shared_ptr<const proto::SendProgress> transport) {
            return std::make_unique<FrameBacklog>(std::move(transport));
        },
        [](FrameBacklog& backlog, Clock::time_point now) { return backlog.silent(now); });
}

}  // namespace
}  // namespace ov::client
