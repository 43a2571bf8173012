#include "client/net/stream_pacer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using Duration = StreamPacer::Duration;

TEST(StreamPacer, WithoutARateLetsEverythingOut) {
    StreamPacer pacer;
    EXPECT_EQ(pacer.room(Duration(1s), std::nullopt), UINT64_MAX);
}

TEST(StreamPacer, LetsOutABurstOfAFewPacketsThenTheRate) {
    StreamPacer pacer;
    // 100 KB/s: 5 ms of it is 500 bytes, less than two packets.
    EXPECT_EQ(pacer.room(Duration(1s), 100'000), StreamPacer::min_burst_bytes);
    pacer.spend(StreamPacer::min_burst_bytes);
    EXPECT_EQ(pacer.room(Duration(1s), 100'000), 0u);
    // 10 ms later, 1,000 bytes more may go.
    EXPECT_EQ(pacer.room(Duration(1s) + Duration(10ms), 100'000), 1'000u);
}

TEST(StreamPacer, APacketLargerThanTheRoomLeftIsPaidBackBeforeTheNext) {
    StreamPacer pacer;
    pacer.room(Duration(1s), 100'000);
    pacer.spend(StreamPacer::min_burst_bytes + 1'000);
    EXPECT_EQ(pacer.room(Duration(1s) + Duration(5ms), 100'000), 0u);
    // 1,500 bytes more fit once the 1,000 owed and the 1,500 are earned: 25 ms.
    EXPECT_EQ(pacer.ready_at(1'500), Duration(1s) + Duration(25ms));
}

TEST(StreamPacer, AnIdleSpellSavesNoMoreThanABurst) {
    StreamPacer pacer;
    pacer.room(Duration(1s), 10'000'000);
    // At 10 MB/s a burst is 5 ms of the rate: 50,000 bytes, however long the
    // pacer waited.
    EXPECT_EQ(pacer.room(Duration(10s), 10'000'000), 50'000u);
}

}  // namespace
}  // namespace ov::client
