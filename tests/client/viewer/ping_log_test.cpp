/*
 * Checks the record of pings written and echoed, and the questions that can be asked of it. Each
 * test writes pings with a number, an end offset and a time, feeds in echoes, then queries the
 * log. Times are passed in as arguments, so the tests need no sleeping and their results are
 * exact.
 */
#include "client/viewer/ping_log.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace ov::client::viewer {
namespace {

using namespace std::chrono_literals;
using Clock = PingLog::Clock;

// One hour past the clock's epoch, so it differs from a default time point.
const Clock::time_point t0 = Clock::time_point() + 1h;

TEST(PingLog, AnEchoAnswersItsPingAndEveryPingBeforeIt) {
    PingLog log;
    log.written(1, 10, t0);
    log.written(2, 20, t0 + 1s);
    log.written(3, 30, t0 + 2s);
    // The host dropped the echo of the first: the second's answers both.
    log.echoed(2, t0 + 5s);
    const std::optional<PingLog::Ping> open = log.oldest_unanswered();
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->time_us, 3u);
    EXPECT_EQ(open->end_offset, 30u);
    EXPECT_EQ(open->written_at, t0 + 2s);
    log.echoed(3, t0 + 6s);
    EXPECT_FALSE(log.oldest_unanswered().has_value());
}

TEST(PingLog, AnsweredAfterGivesTheFirstAnswerToAPingWrittenSince) {
    PingLog log;
    log.written(1, 10, t0);
    log.written(2, 20, t0 + 1s);
    log.written(3, 30, t0 + 2s);
    log.echoed(1, t0 + 3s);
    // The bound is inclusive: ping 1 was written exactly at t0 and counts.
    EXPECT_EQ(log.answered_after(t0), t0 + 3s);
    EXPECT_EQ(log.answered_after(t0 + 1s), std::nullopt) << "only a ping written before was answered";
    log.echoed(3, t0 + 7s);
    // Pings 2 and 3 were written since then, and the echo of 3 at t0 + 7s is the first to answer
    // either.
    EXPECT_EQ(log.answered_after(t0 + 500ms), t0 + 7s);
    EXPECT_EQ(log.answered_after(t0 + 3s), std::nullopt);
}

TEST(PingLog, FirstWrittenSinceGivesThatPingWhetherOrNotItWasAnswered) {
    PingLog log;
    log.written(1, 10, t0);
    log.written(2, 20, t0 + 1s);
    log.echoed(1, t0 + 2s);
    ASSERT_TRUE(log.first_written_since(t0).has_value());
    EXPECT_TRUE(log.first_written_since(t0)->echoed_at.has_value());
    const std::optional<PingLog::Ping> later = log.first_written_since(t0 + 500ms);
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(later->time_us, 2u);
    EXPECT_EQ(later->end_offset, 20u);
    EXPECT_FALSE(later->echoed_at.has_value());
    EXPECT_FALSE(log.first_written_since(t0 + 2s).has_value());
}

TEST(PingLog, OldestUnansweredSinceLeavesOutPingsWrittenBefore) {
    PingLog log;
    log.written(1, 10, t0);
    log.written(2, 20, t0 + 1s);
    log.written(3, 30, t0 + 2s);
    ASSERT_TRUE(log.oldest_unanswered(t0 + 500ms).has_value());
    EXPECT_EQ(log.oldest_unanswered(t0 + 500ms)->time_us, 2u);
    log.echoed(2, t0 + 3s);
    ASSERT_TRUE(log.oldest_unanswered(t0 + 500ms).has_value());
    // The echo of 2 leaves only ping 3 open among those written since the bound.
    EXPECT_EQ(log.oldest_unanswered(t0 + 500ms)->time_us, 3u);
    EXPECT_FALSE(log.oldest_unanswered(t0 + 3s).has_value());
}

TEST(PingLog, AnEchoOfNoPingWrittenChangesNothing) {
    PingLog log;
    log.written(1, 10, t0);
    // 99 is above every number written, so an echo taken as answering all lower numbers would
    // wrongly close ping 1.
    log.echoed(99, t0 + 1s);
    ASSERT_TRUE(log.oldest_unanswered().has_value());
    EXPECT_EQ(log.oldest_unanswered()->time_us, 1u);
    EXPECT_EQ(log.answered_after(t0), std::nullopt);
}

TEST(PingLog, KeepsOnlyTheNewestPings) {
    PingLog log;
    for (std::uint64_t i = 0; i < PingLog::capacity + 5; ++i) log.written(i, i, t0 + i * 1s);
    ASSERT_TRUE(log.oldest_unanswered().has_value());
    // Pings 0 to capacity + 4 were written, five more than fit, so 0 to 4 were pushed out and 5 is
    // the oldest left.
    EXPECT_EQ(log.oldest_unanswered()->time_us, 5u);
}

}  // namespace
}  // namespace ov::client::viewer
