/*
 * Runs the writer between a bounded queue and an in-memory pipe, and checks how it ends when its
 * senders go or its stream fails. Messages pushed into the queue are written as frames to the
 * pipe's send half and decoded again from its receive half. The writer takes ownership of the send
 * half, so each test fetches the pipe's record first and inspects it once the stream has been read
 * to its end.
 */
#include "client/net/server_writer.hpp"

#include <gtest/gtest.h>

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>

#include <chrono>
#include <string>
#include <vector>

#include "proto/framing/framing.hpp"
#include "testing/streams/memory_stream.hpp"
#include "testing/streams/run_to_completion.hpp"

namespace ov::client {
namespace {

using proto::ClientToServer;
using namespace asio::experimental::awaitable_operators;

// A read has three outcomes: an error, which is noted as a last entry, an empty message at a clean
// end, or a message whose wire name is kept. The tests can thus tell a finished stream from a
// broken one.
asio::awaitable<std::vector<std::string>> read_frames(proto::RecvStream& stream) {
    std::vector<std::string> seen;
    for (;;) {
        auto message = co_await proto::read_msg<ClientToServer>(stream);
        if (!message.ok()) {
            seen.push_back("error: " + message.error().text());
            co_return seen;
        }
        if (!*message) co_return seen;
        seen.push_back(std::visit([](const auto& m) { return std::string(m.wire_name); }, **message));
    }
}

// The names of the messages read until the stream ends, then "error: ..." if
// a read failed, or "timed out" if the stream never ended.
std::vector<std::string> read_until_end(proto::RecvStream& stream) {
    return testing::run_to_completion(
        [](proto::RecvStream& stream) -> asio::awaitable<std::vector<std::string>> {
            asio::steady_timer deadline(co_await asio::this_coro::executor, std::chrono::seconds(10));
            // Whichever side completes first cancels the other. Index 0 holds the frames and index
            // 1 means the timer won.
            auto first = co_await (read_frames(stream) || deadline.async_wait(asio::use_awaitable));
            if (first.index() == 1) co_return std::vector<std::string>{"timed out"};
            co_return std::get<0>(std::move(first));
        }(stream));
}

ClientToServer reject(std::string session) {
    return proto::to_server::Reject{std::move(session), "no"};
}

TEST(ServerWriter, WritesEverythingQueuedThenFinishesWhenEverySenderIsGone) {
    auto pipe = testing::memory_pipe(1);  // the writer must wait for the reader
    auto record = pipe.send->record();
    auto [sender, receiver] = make_bounded_queue<ClientToServer>(64);
    // A copy feeds the same queue, so the writer may finish only after both senders are reset. "b"
    // is pushed after the first reset to show that one remaining sender keeps the queue open.
    QueueSender<ClientToServer> second = sender;
    ASSERT_EQ(sender.try_push(proto::to_server::Ready{}), PushResult::pushed);
    ASSERT_EQ(second.try_push(reject("a")), PushResult::pushed);
    ASSERT_EQ(sender.try_push(proto::to_server::Ping{}), PushResult::pushed);

    spawn_writer(std::move(pipe.send), std::move(receiver));
    sender.reset();
    ASSERT_TRUE(second.push_blocking(reject("b")));
    second.reset();

    EXPECT_EQ(read_until_end(*pipe.recv), (std::vector<std::string>{"Ready", "Reject", "Ping", "Reject"}));
    EXPECT_TRUE(record->finished());
    EXPECT_EQ(record->writes().size(), 4u) << "one write per frame";
}

TEST(ServerWriter, AFailedWriteFinishesTheStreamAndClosesTheQueue) {
    auto pipe = testing::memory_pipe();
    auto record = pipe.send->record();
    // Set before the writer starts, so its first write, for the Ready already queued, is the one
    // that fails.
    pipe.send->fail_writes(Error("connection lost"));
    auto [sender, receiver] = make_bounded_queue<ClientToServer>(4);
    ASSERT_EQ(sender.try_push(proto::to_server::Ready{}), PushResult::pushed);

    spawn_writer(std::move(pipe.send), std::move(receiver));

    EXPECT_EQ(read_until_end(*pipe.recv), std::vector<std::string>{}) << "finished, not reset";
    EXPECT_TRUE(record->finished());
    // Once the writer is gone every push is refused; until then pushes may
    // still find room, never more than the queue holds.
    int accepted = 0;
    while (sender.push_blocking(proto::to_server::Ready{})) ASSERT_LE(++accepted, 4);
    EXPECT_EQ(sender.try_push(proto::to_server::Ready{}), PushResult::closed);
}

}  // namespace
}  // namespace ov::client
