#include "client/files/window.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>

#include "proto/framing/stream.hpp"

namespace ov::client::files {
namespace {

using namespace std::chrono_literals;
using Clock = Window::Clock;

constexpr std::uint64_t chunk = 65536;
const Clock::time_point t0 = Clock::time_point{} + 1h;

// Sends one chunk at `at` and acknowledges it at `at` + `rtt`, when the
// connection holds `waiting` bytes not yet sent (unknown when none).
void round_trip(Window& window, Clock::time_point at, Clock::duration rtt,
                std::optional<std::uint64_t> waiting = std::nullopt) {
    window.sent(window.sent_offset() + chunk, at);
    ASSERT_TRUE(window.acked(window.sent_offset(), at + rtt, waiting));
}

// Two round trips of `rtt`, the second one `rtt` after the first: the
// acknowledgements stay that late for a whole round trip.
void late_for_a_round_trip(Window& window, Clock::time_point at, Clock::duration rtt,
                           std::optional<std::uint64_t> waiting = std::nullopt) {
    round_trip(window, at, rtt, waiting);
    round_trip(window, at + rtt, rtt, waiting);
}

TEST(WindowTest, FreshWindowLetsEightChunksGoThenWaits) {
    Window window;
    EXPECT_EQ(window.size(), 524288u);
    int chunks = 0;
    while (window.may_send()) window.sent(++chunks * chunk, t0);
    EXPECT_EQ(chunks, 8);
}

TEST(WindowTest, ChunkStartingBelowTheBoundGoesWhole) {
    Window window;
    window.sent(524288 - 1, t0);
    EXPECT_TRUE(window.may_send());
    window.sent(524288 - 1 + chunk, t0);
    EXPECT_FALSE(window.may_send());
}

TEST(WindowTest, FirstSampleSetsTheMinimumAndGrows) {
    Window window;
    round_trip(window, t0, 250ms);
    EXPECT_EQ(window.size(), 589824u);
}

TEST(WindowTest, AcknowledgementsOutsideAckedToSentAreRefused) {
    Window window;
    for (int i = 1; i <= 4; ++i) window.sent(i * chunk, t0);
    ASSERT_TRUE(window.acked(2 * chunk, t0 + 10ms));
    const auto size = window.size();

    struct Case {
        const char* what;
        std::uint64_t offset;
        bool accepted;
    };
    const Case cases[] = {
        {"below the acknowledged offset", chunk, false},
        {"beyond everything sent", 4 * chunk + 1, false},
        {"far beyond", UINT64_MAX, false},
        {"repeat of the acknowledged offset", 2 * chunk, true},
        {"inside the next chunk", 2 * chunk + 100, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(window.acked(c.offset, t0 + 20ms), c.accepted) << c.what;
        EXPECT_EQ(window.size(), size) << c.what;
    }
    EXPECT_EQ(window.acked_offset(), 2 * chunk + 100);
    EXPECT_EQ(window.sent_offset(), 4 * chunk);
    // The refused acknowledgements removed nothing: the rest is still there
    // to be acknowledged, and that acknowledgement takes a sample.
    ASSERT_TRUE(window.acked(4 * chunk, t0 + 12ms));
    EXPECT_EQ(window.size(), size + chunk);
}

TEST(WindowTest, PartialOrRepeatedAcknowledgementTakesNoSample) {
    Window window;
    window.sent(chunk, t0);
    window.sent(2 * chunk, t0);
    // Any sample here would be the first one, and a first sample grows.
    ASSERT_TRUE(window.acked(100, t0 + 10ms));
    EXPECT_EQ(window.size(), 524288u);
    ASSERT_TRUE(window.acked(chunk, t0 + 10ms));
    EXPECT_EQ(window.size(), 589824u);
    ASSERT_TRUE(window.acked(chunk, t0 + 11ms));
    ASSERT_TRUE(window.acked(chunk + 5, t0 + 12ms));
    EXPECT_EQ(window.size(), 589824u);
}

TEST(WindowTest, OneSampleFromTheNewestChunkAnAcknowledgementCovers) {
    Window window;
    round_trip(window, t0, 10ms);  // minimum 10 ms, size 589824
    const auto start = t0 + 1s;
    window.sent(window.sent_offset() + chunk, start);
    window.sent(window.sent_offset() + chunk, start + 100ms);
    window.sent(window.sent_offset() + chunk, start + 110ms);
    // 20 ms after the newest chunk: within the growth margin. Sampling the
    // oldest chunk (130 ms) would halve instead.
    ASSERT_TRUE(window.acked(window.sent_offset(), start + 130ms));
    EXPECT_EQ(window.size(), 589824u + chunk);
}

TEST(WindowTest, MarginsAroundTheMinimumRoundTrip) {
    struct Case {
        const char* what;
        Clock::duration sample;
        std::uint64_t size;
    };
    const std::uint64_t after_first = 589824;  // minimum 10 ms
    const Case cases[] = {
        {"at the minimum", 10ms, after_first + chunk},
        {"exactly 20 ms above", 30ms, after_first + chunk},
        {"just over 20 ms above", 30ms + 1ns, after_first},
        {"exactly 60 ms above", 70ms, after_first},
        {"just over 60 ms above, once", 70ms + 1ns, after_first},
    };
    for (const auto& c : cases) {
        Window window;
        round_trip(window, t0, 10ms);
        ASSERT_EQ(window.size(), after_first);
        round_trip(window, t0 + 1s, c.sample);
        EXPECT_EQ(window.size(), c.size) << c.what;
    }
}

TEST(WindowTest, AcknowledgementsLateForARoundTripHalve) {
    struct Case {
        const char* what;
        Clock::duration late_for;
        std::uint64_t size;
    };
    const Case cases[] = {
        {"late for a round trip", 100ms, 589824u / 2},
        {"late for just under a round trip", 100ms - 1ns, 589824u},
    };
    for (const auto& c : cases) {
        Window window;
        round_trip(window, t0, 10ms);  // minimum 10 ms, 589824
        const auto start = t0 + 1s;
        round_trip(window, start, 100ms);
        round_trip(window, start + c.late_for, 100ms);
        EXPECT_EQ(window.size(), c.size) << c.what;
    }
}

TEST(WindowTest, ALoneLateAcknowledgementAsFromAResentPacketLeavesTheSize) {
    Window window;
    round_trip(window, t0, 10ms);  // minimum 10 ms, 589824
    const auto start = t0 + 1s;
    round_trip(window, start, 100ms);
    EXPECT_EQ(window.size(), 589824u);
    // A fast acknowledgement in between: the lateness starts again.
    round_trip(window, start + 90ms, 10ms);
    EXPECT_EQ(window.size(), 589824u + chunk);
    round_trip(window, start + 100ms, 100ms);
    round_trip(window, start + 190ms, 100ms);  // late for 90 ms only
    EXPECT_EQ(window.size(), 589824u + chunk);
}

TEST(WindowTest, HalvingStopsAtTheFloor) {
    Window window;
    round_trip(window, t0, 10ms);                   // 589824
    late_for_a_round_trip(window, t0 + 1s, 200ms);  // 294912
    EXPECT_EQ(window.size(), 294912u);
    late_for_a_round_trip(window, t0 + 2s, 200ms);  // 147456 is below the floor
    EXPECT_EQ(window.size(), 262144u);
    round_trip(window, t0 + 3s, 10ms);  // 327680
    round_trip(window, t0 + 4s, 10ms);  // 393216
    EXPECT_EQ(window.size(), 393216u);
    late_for_a_round_trip(window, t0 + 5s, 200ms);
    EXPECT_EQ(window.size(), 262144u);
    late_for_a_round_trip(window, t0 + 6s, 200ms);
    EXPECT_EQ(window.size(), 262144u);
}

TEST(WindowTest, GrowthStopsAtTheCeiling) {
    Window window;
    round_trip(window, t0, 10ms);                // 589824
    late_for_a_round_trip(window, t0 + 1s, 1s);  // 294912, an odd multiple of 32 KiB
    for (int i = 3; window.size() < 4161536; ++i) round_trip(window, t0 + i * 1s, 10ms);
    EXPECT_EQ(window.size(), 4161536u);
    round_trip(window, t0 + 100s, 10ms);
    EXPECT_EQ(window.size(), 4194304u);
    round_trip(window, t0 + 101s, 10ms);
    EXPECT_EQ(window.size(), 4194304u);
}

TEST(WindowTest, LateAcknowledgementsHalveAtMostOncePerRoundTrip) {
    Window window;
    round_trip(window, t0, 10ms);  // 589824
    const auto start = t0 + 1s;
    // Acknowledgements 100 ms late, one every 50 ms, from start + 100 ms.
    const std::uint64_t expected[] = {
        589824,  // late from here
        589824,  // late for 50 ms
        294912,  // late for a round trip: halves
        294912,  // 50 ms since the cut
        294912,  // 100 ms since the cut, not more
        262144,  // 150 ms since the cut: halves to the floor
    };
    for (int i = 0; i < 6; ++i) {
        round_trip(window, start + i * 50ms, 100ms);
        EXPECT_EQ(window.size(), expected[i]) << "acknowledgement " << i;
    }
}

TEST(WindowTest, PersistentlyHigherDelaySettlesAtTheFloor) {
    Window window;
    round_trip(window, t0, 10ms);
    Clock::time_point now = t0 + 1s;
    for (int i = 0; i < 10; ++i) {
        round_trip(window, now, 200ms);
        now += 250ms;
    }
    EXPECT_EQ(window.size(), 262144u);
}

TEST(WindowTest, ClockEarlierThanTheSendingGivesAZeroSample) {
    Window window;
    round_trip(window, t0, 10ms);  // minimum 10 ms, 589824
    window.sent(window.sent_offset() + chunk, t0 + 2s);
    ASSERT_TRUE(window.acked(window.sent_offset(), t0 + 1s));
    EXPECT_EQ(window.size(), 589824u + chunk);
    // The minimum is now zero: 25 ms no longer lies within its growth margin.
    round_trip(window, t0 + 3s, 25ms);
    EXPECT_EQ(window.size(), 589824u + chunk);
}

TEST(WindowTest, NextFileKeepsTheSizeAndStartsOffsetsAgain) {
    Window window;
    round_trip(window, t0, 10ms);
    window.sent(window.sent_offset() + chunk, t0 + 1s);
    window.start_file();
    EXPECT_EQ(window.size(), 589824u);
    EXPECT_EQ(window.sent_offset(), 0u);
    EXPECT_EQ(window.acked_offset(), 0u);
    EXPECT_FALSE(window.acked(chunk, t0 + 2s)) << "the previous file's chunk is forgotten";
    // 35 ms lies above the carried-over 10 ms minimum's growth margin; a
    // first sample would have grown the window.
    round_trip(window, t0 + 3s, 35ms);
    EXPECT_EQ(window.size(), 589824u);
}

TEST(WindowTest, WhatWaitsInTheConnectionDecidesOverTheDelay) {
    struct Case {
        const char* what;
        Clock::duration rtt;
        std::uint64_t waiting;
        std::uint64_t size;
    };
    const std::uint64_t after_first = 589824;  // minimum 10 ms
    const Case cases[] = {
        // Resent packets hold every acknowledgement back while the
        // connection sends all it is given: nothing of ours queues.
        {"late for a round trip, nothing waiting", 100ms, 0, after_first + 2 * chunk},
        {"late, two chunks waiting", 100ms, 131072, after_first + 2 * chunk},
        // More waits in the connection: the delay decides as without it.
        {"late, just over two chunks waiting", 100ms, 131073, after_first / 2},
        {"in time, much waiting", 10ms, 4194304, after_first + 2 * chunk},
        {"slightly late, much waiting", 40ms, 4194304, after_first},
    };
    for (const auto& c : cases) {
        Window window;
        round_trip(window, t0, 10ms);
        ASSERT_EQ(window.size(), after_first);
        late_for_a_round_trip(window, t0 + 1s, c.rtt, c.waiting);
        EXPECT_EQ(window.size(), c.size) << c.what;
    }
}

TEST(WindowTest, ALossyLinkThatTheConnectionKeepsUpWithOpensTheWindowToTheCeiling) {
    // Acknowledgements 70 ms later than the fastest, as behind packets sent
    // again, for 200 round trips: read as delay alone, that keeps the window
    // at the floor.
    const struct {
        std::optional<std::uint64_t> waiting;
        std::uint64_t size;
    } cases[] = {{std::nullopt, 262144u}, {0u, 4194304u}};
    for (const auto& c : cases) {
        Window window;
        round_trip(window, t0, 10ms);
        Clock::time_point now = t0 + 1s;
        for (int i = 0; i < 200; ++i) {
            late_for_a_round_trip(window, now, 80ms, c.waiting);
            now += 160ms;
        }
        EXPECT_EQ(window.size(), c.size) << (c.waiting ? "the connection tells" : "delay alone");
    }
}

TEST(WindowTest, WaitingInAStreamIsWhatWasWrittenAndNotYetSent) {
    EXPECT_EQ(waiting_in(nullptr), std::nullopt);
    proto::SendProgress progress;
    progress.written = 300000;
    progress.sent = 100000;
    EXPECT_EQ(waiting_in(&progress), 200000u);
    progress.sent = 300000;
    EXPECT_EQ(waiting_in(&progress), 0u);
}

}  // namespace
}  // namespace ov::client::files
