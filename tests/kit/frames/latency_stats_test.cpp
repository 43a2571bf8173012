/*
 * Feeds frames with invented time stamps into LatencyStats and checks the snapshots it returns.
 * The caller passes the current time to snapshot(), so ageing is tested without sleeping. Two
 * spans are kept apart throughout: rates and counts cover the last second, while latency summaries
 * cover the records still in the buffer, however old. recordDrop() takes no stamp, so its test
 * brackets the call with real clock readings. The last test takes a snapshot through JSON and
 * back.
 */
#include "kit/frames/latency_stats.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "kit/frames/host_clock.hpp"
#include "kit/frames/stats_json.hpp"

namespace ov::kit {
namespace {

constexpr std::uint64_t kMs = 1'000'000;  // host-clock ticks per millisecond
// Far enough above zero that a test can go a few milliseconds below it without unsigned wrap.
constexpr std::uint64_t kBase = 1'000'000 * kMs;

// The stamps set the stages: capture runs from `capture` to `arrival`, encode from `arrival` to
// `encodedAt`. The data is zeros, as just its size counts.
EncodedFrame encoded(std::uint64_t capture, std::uint64_t arrival, std::uint64_t encodedAt,
                     std::size_t bytes = 100, bool keyframe = false) {
    EncodedFrame f;
    f.width = 1920;
    f.height = 1080;
    f.isKeyframe = keyframe;
    f.data = SharedBytes(std::vector<std::uint8_t>(bytes));
    f.captureTime = capture;
    f.arrivalTime = arrival;
    f.encodedTime = encodedAt;
    return f;
}

DecodedFrame decoded(EncodedFrame source, std::uint64_t at) {
    return {PixelBuffer{}, std::move(source), at};
}

TEST(LatencySummary, TakesNearestRankWithHalvesRoundedUp) {
    struct Case {
        std::vector<double> values;
        LatencySummary expected;
    };
    std::vector<double> ramp(240);
    for (int i = 0; i < 240; ++i) ramp[i] = i;  // sorted value i sits at index i
    // The expected values are average, p50, p95 and max. A percentile is the sorted value at index
    // (n-1)*q+0.5, rounded down: for the ramp, 239*0.5+0.5 = 120 and 239*0.95+0.5 = 227.55, giving
    // 227. With two values the median is therefore the upper one.
    const Case cases[] = {
        {{}, {0, 0, 0, 0}},
        {{5}, {5, 5, 5, 5}},
        {{1, 3}, {2, 3, 3, 3}},
        {{3, 1}, {2, 3, 3, 3}},
        {ramp, {119.5, 120, 227, 239}},
        {{4, 1, 3, 2}, {2.5, 3, 4, 4}},  // (n-1)*0.5+0.5 = 2, (n-1)*0.95+0.5 = 3.35
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LatencySummary::of(c.values), c.expected) << c.values.size() << " values";
    }
}

TEST(LatencyStats, FreshInstanceGivesTheEmptySnapshot) {
    LatencyStats stats;
    EXPECT_EQ(stats.snapshot(HostClock::now()), StatsSnapshot::empty());
}

TEST(LatencyStats, TenFramesWithinASecond) {
    LatencyStats stats;
    for (int i = 0; i < 10; ++i) {
        const std::uint64_t t = kBase + i * 50 * kMs;
        stats.recordEncoded(encoded(t, t, t, 1000, i < 2));
    }
    const StatsSnapshot s = stats.snapshot(kBase + 600 * kMs);
    EXPECT_EQ(s.fps, 10);
    // 10 frames × 1000 bytes × 8 = 80,000 bits within the second, in units of a million. The frame
    // size below uses 1024 bytes per KB instead.
    EXPECT_DOUBLE_EQ(s.mbps, 0.08);
    EXPECT_DOUBLE_EQ(s.avgFrameKB, 1000.0 / 1024.0);
    EXPECT_EQ(s.keyframes, 2);
    EXPECT_EQ(s.width, 1920);
    EXPECT_EQ(s.height, 1080);
}

TEST(LatencyStats, OneSecondWindowIsInclusive) {
    struct Case {
        std::uint64_t snapshotAt;
        double fps;
    };
    // The half millisecond shows that ages are not cut to whole milliseconds before the
    // comparison. A stamp ahead of `now` must not wrap into a huge unsigned age.
    const Case cases[] = {
        {kBase + 1000 * kMs, 1},            // exactly 1000.0 ms old: counted
        {kBase + 1000 * kMs + kMs / 2, 0},  // 1000.5 ms old: not
        {kBase - 5 * kMs, 1},               // stamped later than now: counted
    };
    for (const Case& c : cases) {
        LatencyStats stats;
        stats.recordEncoded(encoded(kBase, kBase, kBase));
        EXPECT_EQ(stats.snapshot(c.snapshotAt).fps, c.fps) << c.snapshotAt;
    }
}

TEST(LatencyStats, StagesOfADecodedFrame) {
    LatencyStats stats;
    // Arrival before capture: capture is 0, total still runs from capture.
    stats.record(decoded(encoded(kBase + 10 * kMs, kBase, kBase + 30 * kMs), kBase + 45 * kMs));
    const StatsSnapshot s = stats.snapshot(kBase + 50 * kMs);
    EXPECT_EQ(s.capture.max, 0);
    EXPECT_DOUBLE_EQ(s.encode.max, 30);
    EXPECT_DOUBLE_EQ(s.decode.max, 15);
    // 45 - 10 = 35, not the stages' sum of 0 + 30 + 15 = 45, because the capture stage was raised
    // from -10 to 0.
    EXPECT_DOUBLE_EQ(s.total.max, 35);
}

TEST(LatencyStats, EncodedOnlyFrameHasNoDecodeStage) {
    LatencyStats stats;
    stats.recordEncoded(encoded(kBase, kBase + 4 * kMs, kBase + 10 * kMs));
    const StatsSnapshot s = stats.snapshot(kBase + 20 * kMs);
    EXPECT_DOUBLE_EQ(s.capture.avg, 4);
    EXPECT_DOUBLE_EQ(s.encode.avg, 6);
    EXPECT_EQ(s.decode, LatencySummary::zero());
    // Without a decode stamp the total ends at the encoded stamp: 4 + 6 = 10.
    EXPECT_DOUBLE_EQ(s.total.avg, 10);
}

TEST(LatencyStats, The481stRecordCutsTheBufferBackTo240) {
    LatencyStats stats;
    // Record i takes i ms to encode, so the window shows which records remain.
    const auto recordNumber = [&](int i) {
        stats.recordEncoded(encoded(kBase, kBase, kBase + static_cast<std::uint64_t>(i) * kMs));
    };
    // The buffer may grow to twice 240 before it is cut, so 480 records are still complete. Their
    // stamps lie within 500 ms of `now`, which lets fps count what is held.
    for (int i = 1; i <= 480; ++i) recordNumber(i);
    const std::uint64_t now = kBase + 500 * kMs;
    EXPECT_EQ(stats.snapshot(now).fps, 480);
    EXPECT_DOUBLE_EQ(stats.snapshot(now).encode.max, 480);
    recordNumber(481);
    const StatsSnapshot s = stats.snapshot(now);
    EXPECT_EQ(s.fps, 240);  // records 242 to 481
    EXPECT_DOUBLE_EQ(s.encode.max, 481);
    // The mean of consecutive numbers is the mean of the ends, 361.5. It would differ if the cut
    // had kept the oldest records or left a gap.
    EXPECT_DOUBLE_EQ(s.encode.avg, (242 + 481) / 2.0);
}

TEST(LatencyStats, SummariesOutliveTheOneSecondCounts) {
    LatencyStats stats;
    stats.recordEncoded(encoded(kBase, kBase, kBase + 8 * kMs, 500, true));
    const StatsSnapshot later = stats.snapshot(kBase + 5000 * kMs);
    EXPECT_EQ(later.fps, 0);
    EXPECT_EQ(later.mbps, 0);
    // With no frame in the last second the average is 0, not the result of dividing by zero.
    EXPECT_EQ(later.avgFrameKB, 0);
    EXPECT_EQ(later.keyframes, 0);
    EXPECT_DOUBLE_EQ(later.encode.avg, 8);
    EXPECT_DOUBLE_EQ(later.total.p95, 8);
}

TEST(LatencyStats, DropsOlderThanASecondArePrunedBySnapshot) {
    LatencyStats stats;
    // The stamps of both drops lie between `before` and `after`. That bounds their age from both
    // sides: at most 1000 ms at `before` + 1000 ms, at least 1001 ms at `after` + 1001 ms.
    const std::uint64_t before = HostClock::now();
    stats.recordDrop();
    stats.recordDrop();
    const std::uint64_t after = HostClock::now();
    EXPECT_EQ(stats.snapshot(after).dropped, 2);
    EXPECT_EQ(stats.snapshot(before + 1000 * kMs).dropped, 2);  // at most exactly one second old
    EXPECT_EQ(stats.snapshot(after + 1001 * kMs).dropped, 0);
    // Pruned, so an earlier `now` cannot count them again.
    EXPECT_EQ(stats.snapshot(after).dropped, 0);
}

TEST(LatencyStats, ResetKeepsOnlyTheLastFrameSize) {
    LatencyStats stats;
    auto frame = encoded(kBase, kBase + kMs, kBase + 2 * kMs);
    // Differs from the size encoded() sets, so the size kept after the reset can only come from
    // this frame.
    frame.width = 1280;
    frame.height = 720;
    stats.recordEncoded(frame);
    stats.recordDrop();
    stats.reset();
    StatsSnapshot expected = StatsSnapshot::empty();
    expected.width = 1280;
    expected.height = 720;
    // Just 1 ms after the frame was encoded, so a record that survived the reset would still show
    // in the counts.
    EXPECT_EQ(stats.snapshot(kBase + 3 * kMs), expected);
}

TEST(StatsJson, RoundTripsAndNeedsEveryKey) {
    StatsSnapshot s{29.5, 8.25, 34.1, 1, 3, {1, 2, 3, 4}, {5, 6, 7, 8}, {0.5, 0.5, 0.5, 0.5}, {9, 10, 11, 12},
                    1920, 1080};
    QJsonObject json = toJson(s);
    // Seven plain numbers and four nested summaries.
    EXPECT_EQ(json.keys().size(), 11);
    EXPECT_EQ(json.value("avgFrameKB").toDouble(), 34.1);
    EXPECT_EQ(json.value("capture").toObject().value("p95").toDouble(), 3);
    EXPECT_EQ(statsSnapshotFromJson(json), s);

    // The extra key stays in `json` for the cases below. As it is accepted here, each later
    // refusal comes from the one change made to that copy.
    json.insert("unknown", 1);  // ignored
    EXPECT_EQ(statsSnapshotFromJson(json), s);
    for (const char* key : {"fps", "dropped", "total", "height"}) {
        QJsonObject missing = json;
        missing.remove(QLatin1StringView(key));
        EXPECT_FALSE(statsSnapshotFromJson(missing)) << key;
    }
    QJsonObject fractional = json;
    // A count must be a whole number; 1.5 is refused rather than rounded.
    fractional.insert("keyframes", 1.5);
    EXPECT_FALSE(statsSnapshotFromJson(fractional));
    QJsonObject badSummary = json;
    // Lacks "max", so one incomplete summary makes the whole snapshot fail.
    badSummary.insert("decode", QJsonObject{{"avg", 1}, {"p50", 1}, {"p95", 1}});
    EXPECT_FALSE(statsSnapshotFromJson(badSummary));
}

}  // namespace
}  // namespace ov::kit
