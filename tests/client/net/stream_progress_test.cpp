// What a stream's transport tells the watches of a session: how much of the
// peer's stream has arrived, and how far the peer has acknowledged and
// credited what was written.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <utility>
#include <vector>

#include "client/lib/runtime.hpp"
#include "client/net/quic_stream.hpp"
#include "testing/eventually.hpp"
#include "tests/client/net/quic_fixture.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using ov::testing::eventually;

constexpr std::uint64_t window = 256 * 1024;
// How long the transport may take to show what a step changed.
constexpr auto settle_limit = 10s;

// Peers whose streams each take `window` before their reader reads.
Peers small_window_peers() {
    auto transport = std::make_shared<proto::TransportConfig>(*proto::transport_config());
    transport->stream_receive_window = window;
    return Peers(transport);
}

// A stream `open`s or `accept`s.
std::shared_ptr<QuicStream> stream(ConnectionPtr connection, bool open) {
    auto task = [](ConnectionPtr connection, bool open) -> asio::awaitable<std::shared_ptr<QuicStream>> {
        Result<QuicStream> stream = Error("unset");
        if (open) {
            stream = co_await connection->open_stream();
        } else {
            stream = co_await connection->accept_stream();
        }
        co_return std::make_shared<QuicStream>(must(std::move(stream)));
    };
    return run(task(std::move(connection), open));
}

// Three windows written to a stream whose reader reads nothing.
struct UnreadStream {
    // Once the writer is held at the reader's credit.
    ::testing::AssertionResult held_at_credit() const {
        if (eventually([&] { return progress->held_at_credit(); }, settle_limit)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "sent " << progress->sent << " of " << progress->written << ", credit " << progress->credit;
    }

    Peers peers = small_window_peers();
    std::pair<ConnectionPtr, ConnectionPtr> connections = connect(peers);
    std::shared_ptr<QuicStream> out = stream(connections.first, true);
    const std::shared_ptr<const proto::SendProgress> progress = out->send->progress();
    std::future<Result<void>> writing = asio::co_spawn(
        Runtime::get().executor(), out->send->write_all(pattern(0, 3 * window)), asio::use_future);
    std::shared_ptr<QuicStream> in = stream(connections.second, false);
};

TEST(StreamProgress, AReaderThatReadsNothingHoldsTheStreamAtItsCreditUntilItReads) {
    UnreadStream unread;
    ASSERT_TRUE(unread.held_at_credit());
    const auto& progress = unread.progress;
    const auto& in = unread.in;
    // Everything the reader's transport let through has reached it.
    EXPECT_EQ(progress->credit.load(), window);
    ASSERT_TRUE(eventually([&] { return progress->acked.load() == progress->sent.load(); }, settle_limit));
    EXPECT_EQ(in->recv->progress()->arrived.load(), window);

    auto read_window = [](std::shared_ptr<QuicStream> in) -> asio::awaitable<std::vector<std::uint8_t>> {
        std::vector<std::uint8_t> read(window);
        if (!must(co_await in->recv->read_exact(read))) read.clear();
        co_return read;
    };
    EXPECT_EQ(run(read_window(in)), pattern(0, window));
    ASSERT_TRUE(eventually([&] { return progress->credit.load() > window; }, settle_limit))
        << "the reader read a window and gave no more credit";
    EXPECT_TRUE(eventually([&] { return in->recv->progress()->arrived.load() > window; }, settle_limit))
        << "nothing more arrived after the credit moved";
    unread.out->send->reset(0);
    unread.writing.wait_for(5s);
}

TEST(StreamProgress, WhatTheReaderStopsBeforeItIsSentWaitsNoMore) {
    UnreadStream unread;
    ASSERT_TRUE(unread.held_at_credit());
    const auto& progress = unread.progress;
    const auto& in = unread.in;
    in->recv->stop(0);
    // Nothing of what was written is left waiting to be sent.
    EXPECT_TRUE(eventually([&] { return progress->sent.load() == progress->written.load(); }, settle_limit))
        << "sent " << progress->sent << " of " << progress->written;
    EXPECT_FALSE(progress->held_at_credit());
    EXPECT_EQ(unread.writing.wait_for(settle_limit), std::future_status::ready) << "the write went on";
}

TEST(StreamProgress, TheBytesOfAMessageCountAsArrivedBeforeItIsReadWhole) {
    Peers peers = small_window_peers();
    auto [client, server] = connect(peers);
    auto out = stream(client, true);
    must(run(out->send->write_all(pattern(0, window / 2))));
    auto in = stream(server, false);
    ASSERT_NE(in->recv->progress(), nullptr);
    EXPECT_TRUE(eventually([&] { return in->recv->progress()->arrived.load() == window / 2; }, settle_limit))
        << in->recv->progress()->arrived.load() << " of " << window / 2 << " arrived";
    EXPECT_TRUE(eventually([&] { return out->send->progress()->acked.load() == window / 2; }, settle_limit))
        << out->send->progress()->acked.load() << " of " << window / 2 << " acknowledged";
}

}  // namespace
}  // namespace ov::client
