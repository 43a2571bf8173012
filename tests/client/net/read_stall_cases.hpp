#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "proto/framing/stream.hpp"

// How a stream's transport moves while its peer reads slowly, reads nothing
// or is gone, for the watches that judge whether the peer has stopped
// reading: each is run through the same cases.
namespace ov::testing::read_stall {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t mib = 1024 * 1024;
constexpr auto limit = 15s;

// A transport's counters at one moment.
struct Counters {
    std::uint64_t written = 0;
    std::uint64_t sent = 0;
    std::uint64_t acked = 0;
    std::uint64_t credit = 0;
};

struct Case {
    const char* what;
    // The counters `ms` milliseconds after the watch first looked.
    std::function<Counters(std::int64_t ms)> at;
    // Whether the peer counts as having stopped reading 20 s on.
    bool stalled;
};

// 64,000 bytes a second over `ms` milliseconds.
inline std::uint64_t at_64k(std::int64_t ms) {
    return static_cast<std::uint64_t>(ms) * 64;
}

inline const Case cases[] = {
    {"a slow link that delivers: what is sent is acknowledged and credited",
     [](std::int64_t ms) {
         return Counters{10 * mib, 256 * 1024 + at_64k(ms), at_64k(ms), 4 * mib + at_64k(ms)};
     },
     false},
    {"resending what was lost: nothing new is sent, what arrives is acknowledged",
     [](std::int64_t ms) {
         return Counters{10 * mib, 2 * mib, at_64k(ms), 8 * mib};
     },
     false},
    {"a window deep in a queue: nothing new is sent and acknowledgements come in bursts",
     [](std::int64_t ms) {
         return Counters{10 * mib, 2 * mib, static_cast<std::uint64_t>(ms / 5000) * 320'000, 8 * mib};
     },
     false},
    {"held at its credit by a slow reader that credits more now and then",
     [](std::int64_t ms) {
         const std::uint64_t credit = 4 * mib + static_cast<std::uint64_t>(ms / 6000) * 2 * mib;
         return Counters{20 * mib, credit, credit, credit};
     },
     false},
    {"held at its credit with the credit unmoved: the peer reads nothing",
     [](std::int64_t) {
         return Counters{10 * mib, 4 * mib, 4 * mib, 4 * mib};
     },
     true},
    {"held at its credit from 3 s on: the peer stopped reading then",
     [](std::int64_t ms) {
         const std::uint64_t sent = std::min<std::uint64_t>(4 * mib - 192'000 + at_64k(ms), 4 * mib);
         return Counters{10 * mib, sent, sent, 4 * mib};
     },
     true},
    {"nothing acknowledged while bytes wait: the path is gone",
     [](std::int64_t) {
         return Counters{1 * mib, 300'000, 100'000, 4 * mib};
     },
     true},
    {"everything written acknowledged: nothing waits",
     [](std::int64_t) {
         return Counters{1 * mib, 1 * mib, 1 * mib, 4 * mib};
     },
     false},
};

// Runs every case through a fresh watch made by `make` over the case's
// transport, `judge` looking every quarter second for 20 s: a stall comes
// only once its condition has held for the limit, and stays.
template <class Make, class Judge>
void expect_cases(Make make, Judge judge) {
    const Clock::time_point t0 = Clock::time_point{} + 1h;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto transport = std::make_shared<proto::SendProgress>();
        auto watch = make(transport);
        bool stalled = false;
        for (std::int64_t ms = 0; ms <= 20'000; ms += 250) {
            const Counters now = c.at(ms);
            transport->written = now.written;
            transport->sent = now.sent;
            transport->acked = now.acked;
            transport->credit = now.credit;
            stalled = judge(*watch, t0 + std::chrono::milliseconds(ms));
            if (ms <= std::chrono::milliseconds(limit).count()) {
                ASSERT_FALSE(stalled) << "at " << ms << " ms";
            }
        }
        EXPECT_EQ(stalled, c.stalled);
    }
}

}  // namespace ov::testing::read_stall
