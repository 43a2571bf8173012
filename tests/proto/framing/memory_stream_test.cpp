/*
 * Tests the in-memory streams that the framing tests rely on: bytes written at one end come out at
 * the other in order, whatever the sizes of the writes and reads. How the sender ends (finish,
 * reset, injected failure or destruction) must reach the reader, and a vanished reader must fail
 * the writer. A record kept with the sender shows what was written and how it ended.
 */
#include "testing/streams/memory_stream.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "testing/streams/run_to_completion.hpp"

namespace ov::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads `count` bytes; the error text, "ended" or the bytes as a string of digits.
std::string read(proto::RecvStream& stream, std::size_t count) {
    // The digits are joined without separators, so tests use byte values below 10: 1 followed by 2
    // would look the same as 12.
    return run_to_completion(
        [](proto::RecvStream& stream, std::size_t count) -> asio::awaitable<std::string> {
            Bytes out(count);
            Result<bool> got = co_await stream.read_exact(out);
            if (!got.ok()) co_return got.error().text();
            if (!*got) co_return "ended";
            std::string digits;
            for (std::uint8_t b : out) digits += std::to_string(b);
            co_return digits;
        }(stream, count));
}

bool write(proto::SendStream& stream, Bytes bytes) {
    // Reduces the result to success or failure; tests that need the error text call write_all
    // themselves.
    return run_to_completion(stream.write_all(std::move(bytes))).ok();
}

TEST(MemoryStream, ReadsCutAcrossWritesInOrder) {
    auto pipe = memory_pipe();
    ASSERT_TRUE(write(*pipe.send, {1, 2, 3}));
    ASSERT_TRUE(write(*pipe.send, {4, 5}));
    ASSERT_TRUE(write(*pipe.send, {6}));
    EXPECT_EQ(read(*pipe.recv, 1), "1");
    // These four bytes come from the rest of the first write and all of the second. The record
    // still shows three separate writes afterwards, since reading does not alter it.
    EXPECT_EQ(read(*pipe.recv, 4), "2345");
    EXPECT_EQ(pipe.send->record()->writes(), (std::vector<Bytes>{{1, 2, 3}, {4, 5}, {6}}));
}

TEST(MemoryStream, HowTheSenderEndsIsWhatTheReaderSeesAfterTheData) {
    struct Case {
        const char* what;
        std::function<void(MemorySendStream&)> end;
        std::string after_data;
    };
    const Case cases[] = {
        {"finished", [](MemorySendStream& s) { ASSERT_TRUE(run_to_completion(s.finish()).ok()); }, "ended"},
        {"reset", [](MemorySendStream& s) { s.reset(7); }, "stream reset by peer with code 7"},
        {"read failure", [](MemorySendStream& s) { s.fail_reads(Error("boom")); }, "boom"},
    };
    for (const Case& c : cases) {
        auto pipe = memory_pipe();
        ASSERT_TRUE(write(*pipe.send, {9, 8}));
        c.end(*pipe.send);
        // Data written before the end is delivered first, even when the sender has reset. The two
        // reads after it check that the ending is lasting and not reported just once.
        EXPECT_EQ(read(*pipe.recv, 2), "98") << c.what;
        EXPECT_EQ(read(*pipe.recv, 1), c.after_data) << c.what;
        EXPECT_EQ(read(*pipe.recv, 1), c.after_data) << c.what << ", asked again";
    }

    auto dropped = memory_pipe();
    // Taken before the sender is destroyed, because the record is reached through it.
    auto record = dropped.send->record();
    // This resets the pointer and not the stream: destroying a sender that never finished counts
    // as a reset with code 0.
    dropped.send.reset();
    EXPECT_EQ(read(*dropped.recv, 1), "stream reset by peer with code 0");
    EXPECT_EQ(record->reset_code(), 0u);
    EXPECT_FALSE(record->finished());
}

TEST(MemoryStream, WritesFailOnceTheReaderIsGoneEvenWhileWaitingForRoom) {
    auto pipe = memory_pipe(1);
    ASSERT_TRUE(write(*pipe.send, {1}));
    // The second write is going to wait, so it gets its own io_context. poll() runs it up to that
    // point and returns, leaving the test free to drop the reader.
    asio::io_context io;
    auto waiting = asio::co_spawn(io, pipe.send->write_all({2}), asio::use_future);
    io.poll();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the pipe is full";
    pipe.recv.reset();
    io.run();
    auto released = waiting.get();
    ASSERT_FALSE(released.ok());
    EXPECT_EQ(released.error().text(), "stream stopped by peer");
    // The failure lasts: a write begun after the reader has gone fails as well as the one that was
    // waiting.
    EXPECT_FALSE(write(*pipe.send, {3}));
}

TEST(MemoryStream, FailedWritesHandNothingToTheReader) {
    auto pipe = memory_pipe();
    pipe.send->fail_writes(Error("connection lost"));
    auto failed = run_to_completion(pipe.send->write_all({1}));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().text(), "connection lost");
    EXPECT_TRUE(pipe.send->record()->writes().empty());
    // An injected write failure does not stop finish(), so the reader sees a clean end with no
    // bytes before it.
    ASSERT_TRUE(run_to_completion(pipe.send->finish()).ok());
    EXPECT_EQ(read(*pipe.recv, 1), "ended");
}

TEST(MemoryStream, EachDuplexEndReadsWhatTheOtherWrote) {
    auto [left, right] = memory_duplex();
    // Different values at each end expose crossed wiring: an end that read its own data would give
    // 2 on the right and 1 on the left.
    ASSERT_TRUE(write(*left.send, {1}));
    ASSERT_TRUE(write(*right.send, {2}));
    EXPECT_EQ(read(*right.recv, 1), "1");
    EXPECT_EQ(read(*left.recv, 1), "2");
}

}  // namespace
}  // namespace ov::testing
