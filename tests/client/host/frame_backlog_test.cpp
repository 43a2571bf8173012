#include "client/host/frame_backlog.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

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

TEST(FrameBacklogTest, AStreamWithoutTransportProgressNeverStalls) {
    FrameBacklog backlog;
    backlog.frame_written(t0);
    EXPECT_FALSE(backlog.stalled(t0 + 1h));
    EXPECT_FALSE(backlog.silent(t0 + 1h));
}

// Bytes of a frame, or of any other message (a listing the viewer asked for
// on an unchanged screen), that the transport keeps unsent.
TEST(FrameBacklogTest, ATransportThatSendsNothingWhileBytesWaitFallsSilent) {
    constexpr auto limit = FrameBacklog::max_silence;
    for (const bool frame : {true, false}) {
        SCOPED_TRACE(frame ? "a frame waits" : "an answer waits");
        auto progress = transport(0, 0);
        FrameBacklog backlog(progress);
        EXPECT_FALSE(backlog.silent(t0)) << "nothing waits";
        progress->written = 10'000;
        if (frame) backlog.frame_written(t0);
        EXPECT_FALSE(backlog.silent(t0));
        EXPECT_FALSE(backlog.silent(t0 + limit));
        EXPECT_TRUE(backlog.silent(t0 + limit + 1ns));
        // Part of it goes out: the silence starts again from there.
        progress->sent = 4000;
        EXPECT_FALSE(backlog.silent(t0 + 2 * limit));
        EXPECT_TRUE(backlog.silent(t0 + 3 * limit + 1ns));
        progress->sent = 10'000;
        EXPECT_FALSE(backlog.silent(t0 + 5 * limit)) << "nothing waits any more";
        // What waits later counts from the first look that sees it.
        progress->written = 12'000;
        EXPECT_FALSE(backlog.silent(t0 + 6 * limit));
        EXPECT_FALSE(backlog.silent(t0 + 7 * limit));
        EXPECT_TRUE(backlog.silent(t0 + 7 * limit + 1ns));
    }
}

}  // namespace
}  // namespace ov::client
