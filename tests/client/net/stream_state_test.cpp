#include "client/net/stream_state.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace ov::client {
namespace {

std::vector<std::uint8_t> bytes(std::uint8_t first, std::size_t count) {
    std::vector<std::uint8_t> out(count);
    std::iota(out.begin(), out.end(), first);
    return out;
}

// Everything the reader gets, in order: what went straight into its buffer,
// then what it takes from the stream's buffer.
std::vector<std::uint8_t> read_all(StreamState& stream, std::vector<std::uint8_t> direct) {
    std::vector<std::uint8_t> rest(stream.unread());
    stream.take(rest);
    direct.insert(direct.end(), rest.begin(), rest.end());
    return direct;
}

class StreamStateReceive : public ::testing::Test {
protected:
    StreamState stream{0};
};

TEST_F(StreamStateReceive, AWaitingReaderGetsBytesStraightAndTheyAreCreditedAtOnce) {
    std::vector<std::uint8_t> out(10);
    std::size_t credited = 0;
    {
        StreamState::WaitingReader reader(stream, out);
        credited += stream.on_data(bytes(0, 4), false);
        credited += stream.on_data(bytes(4, 10), false);  // 6 fit, 4 wait in the buffer
        EXPECT_EQ(reader.delivered(), 10u);
    }
    EXPECT_EQ(credited, 10u);
    EXPECT_EQ(stream.unread(), 4u);
    EXPECT_EQ(read_all(stream, out), bytes(0, 14));
}

// The end of a stream can come with no bytes at all (and no buffer).
TEST_F(StreamStateReceive, AnEndWithoutBytesReachesAWaitingReaderAsJustTheEnd) {
    std::vector<std::uint8_t> out(4);
    StreamState::WaitingReader reader(stream, out);
    EXPECT_EQ(stream.on_data({}, true), 0u);
    EXPECT_EQ(reader.delivered(), 0u);
    EXPECT_TRUE(stream.fin_received());
    EXPECT_TRUE(stream.drained());
}

TEST_F(StreamStateReceive, BytesBehindBufferedOnesWaitInTheBufferToKeepTheirOrder) {
    EXPECT_EQ(stream.on_data(bytes(0, 3), false), 0u);  // nobody waits yet
    std::vector<std::uint8_t> out(8);
    StreamState::WaitingReader reader(stream, out);
    EXPECT_EQ(stream.on_data(bytes(3, 5), false), 0u);
    EXPECT_EQ(reader.delivered(), 0u);
    EXPECT_EQ(read_all(stream, {}), bytes(0, 8));
}

TEST_F(StreamStateReceive, OnceTheReaderStopsWaitingBytesGoToTheBuffer) {
    std::vector<std::uint8_t> out(8);
    { StreamState::WaitingReader reader(stream, out); }
    EXPECT_EQ(stream.on_data(bytes(0, 5), false), 0u);
    EXPECT_EQ(stream.unread(), 5u);
    EXPECT_EQ(out, std::vector<std::uint8_t>(8, 0));
}

// A reader is worth waking only once it can return: its buffer full, or the
// stream at its end with the buffer still short.
TEST_F(StreamStateReceive, AReaderIsLeftWaitingOnlyWhileMoreBytesCanFillItsBuffer) {
    std::vector<std::uint8_t> out(8);
    EXPECT_FALSE(stream.reader_wants_more()) << "nobody waits";
    {
        StreamState::WaitingReader reader(stream, out);
        EXPECT_TRUE(stream.reader_wants_more());
        stream.on_data(bytes(0, 5), false);
        EXPECT_TRUE(stream.reader_wants_more()) << "three bytes short";
        stream.on_data(bytes(5, 3), false);
        EXPECT_FALSE(stream.reader_wants_more()) << "full";
    }
    StreamState ending{4};
    StreamState::WaitingReader reader(ending, out);
    ending.on_data(bytes(0, 5), true);
    EXPECT_FALSE(ending.reader_wants_more()) << "short, but the stream has ended";
}

}  // namespace
}  // namespace ov::client
