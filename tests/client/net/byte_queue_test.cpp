/*
 * Checks that bytes appended to a ByteQueue in pieces of one size come back unchanged and in order
 * when taken in pieces of another. The input is a stream whose byte values follow from their
 * positions, so whatever was taken can be compared with one freshly generated run. The
 * parameterized test fills the queue and then drains it; the others cover an empty queue, appends
 * mixed with takes, and use after a clear.
 */
#include "client/net/byte_queue.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ov::client {
namespace {

constexpr std::size_t block = ByteQueue::block_bytes;

// Pieces made with consecutive `from` values join up to exactly numbered(0, total). The quotient
// by 251 breaks the 256-byte period that multiples of 7 alone would have: position 0 gives 0, but
// position 256 gives 1792 + 1, which is 1 in a byte.
std::vector<std::uint8_t> numbered(std::size_t from, std::size_t count) {
    std::vector<std::uint8_t> out(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>((from + i) * 7 + (from + i) / 251);
    return out;
}

struct Case {
    const char* name;
    std::vector<std::size_t> appends;
    std::vector<std::size_t> takes;  // the last size repeats until the queue is empty
};

class ByteQueueOrder : public ::testing::TestWithParam<Case> {};

// Whatever the piece sizes on either side, the bytes come out in order,
// none lost, none repeated, across block boundaries.
TEST_P(ByteQueueOrder, BytesComeOutAsTheyWentIn) {
    const Case& c = GetParam();
    ByteQueue queue;
    std::size_t total = 0;
    for (const std::size_t n : c.appends) {
        queue.append(numbered(total, n));
        total += n;
    }
    ASSERT_EQ(queue.size(), total);

    std::vector<std::uint8_t> out;
    for (std::size_t step = 0; !queue.empty(); ++step) {
        const std::size_t want = c.takes[std::min(step, c.takes.size() - 1)];
        std::vector<std::uint8_t> piece(want);
        const std::size_t got = queue.take(piece);
        // A take larger than what is left returns the remainder: 100 bytes taken by threes end
        // with a take of 1. A take that gave nothing would fail here instead of looping forever.
        ASSERT_EQ(got, std::min(want, total - out.size()));
        out.insert(out.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
        ASSERT_EQ(queue.size(), total - out.size());
    }
    EXPECT_EQ(out, numbered(0, total));
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, ByteQueueOrder,
    ::testing::Values(Case{"one_byte_pieces", std::vector<std::size_t>(100, 1), {3}},
                      Case{"packet_sized_into_big_reads", std::vector<std::size_t>(200, 1400), {block + 5}},
                      Case{"exactly_one_block", {block}, {block}},
                      Case{"block_plus_one", {block, 1}, {block - 1, 2}},
                      Case{"one_append_spanning_blocks", {3 * block + 17}, {1000}},
                      Case{"empty_appends_between", {0, 10, 0, block, 0}, {7}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ByteQueue, TakingFromAnEmptyQueueGivesNothing) {
    ByteQueue queue;
    std::vector<std::uint8_t> out(8, 0xaa);
    EXPECT_EQ(queue.take(out), 0u);
    EXPECT_EQ(out, std::vector<std::uint8_t>(8, 0xaa));
}

// Blocks are reused after being emptied; reuse must not bring old bytes back.
TEST(ByteQueue, InterleavedAppendAndTakeKeepOrderWhileBlocksAreReused) {
    ByteQueue queue;
    std::size_t in = 0, taken = 0;
    std::vector<std::uint8_t> out;
    for (int round = 0; round < 50; ++round) {
        const std::size_t n = 1000 + static_cast<std::size_t>(round) * 997 % block;
        queue.append(numbered(in, n));
        in += n;
        // Less than was just appended, so a backlog builds up: round 0 appends 1000, takes 503 and
        // leaves 497.
        std::vector<std::uint8_t> piece(n / 2 + 3);
        const std::size_t got = queue.take(piece);
        taken += got;
        out.insert(out.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
    }
    std::vector<std::uint8_t> rest(queue.size());
    queue.take(rest);
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_EQ(out, numbered(0, in));
}

TEST(ByteQueue, ClearDropsEverythingAndTheQueueStaysUsable) {
    ByteQueue queue;
    queue.append(numbered(0, 2 * block));
    queue.clear();
    EXPECT_TRUE(queue.empty());
    // Starting at position 5 makes the first new byte 35, so leftovers of the cleared run, which
    // began with 0, would show.
    queue.append(numbered(5, 10));
    std::vector<std::uint8_t> out(20);
    ASSERT_EQ(queue.take(out), 10u);
    out.resize(10);
    EXPECT_EQ(out, numbered(5, 10));
}

}  // namespace
}  // namespace ov::client
