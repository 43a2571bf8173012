// How a send half ends. Ended from two places at once, as a session's end
// resets the stream its writer is finishing: the stream ends once, either
// way, and the peer learns of it. Run in the ThreadSanitizer build, this also
// shows that the two ends do not race on the half's own state. Stopping the
// receive half of the same stream leaves the send half to its owner; only
// the peer's STOP_SENDING ends it.
#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <latch>
#include <memory>
#include <string>
#include <vector>

#include "tests/client/net/quic_fixture.hpp"

namespace ov::client::testing {
namespace {

constexpr std::uint64_t session_over = 0;

// How the peer saw the stream end: "finished", or the error of its read.
std::string peer_view(std::shared_ptr<QuicConnection> peer) {
    auto task = [](std::shared_ptr<QuicConnection> peer) -> asio::awaitable<std::string> {
        auto accepted = must(co_await peer->accept_stream());
        std::vector<std::uint8_t> byte(1);
        must(co_await accepted.recv->read_exact(byte));  // the byte that opened it
        auto more = co_await accepted.recv->read_exact(byte);
        if (!more.ok()) co_return more.error().text();
        co_return *more ? "more data" : "finished";
    };
    return run(task(std::move(peer)));
}

TEST(SendStreamEnd, ResetWhileTheWriterFinishesEndsTheStreamOnce) {
    Peers peers;
    auto [client, server] = connect(peers);
    for (int round = 0; round < 20; ++round) {
        auto open = [](ConnectionPtr client) -> asio::awaitable<QuicStream> {
            auto stream = must(co_await client->open_stream());
            must(co_await stream.send->write_all(std::vector<std::uint8_t>(1, 7)));
            co_return stream;
        };
        QuicStream stream = run(open(client));
        std::shared_ptr<QuicSendStream> send = std::move(stream.send);

        std::latch start(2);
        auto resetting = std::async(std::launch::async, [&start, send] {
            start.arrive_and_wait();
            send->reset(session_over);
        });
        auto finishing = std::async(std::launch::async, [&start, send] {
            start.arrive_and_wait();
            auto finish = [](std::shared_ptr<QuicSendStream> send) -> asio::awaitable<bool> {
                // Fails when the reset came first.
                (void)co_await send->finish();
                co_return true;
            };
            run(finish(send));
        });
        resetting.get();
        finishing.get();
        send.reset();

        const std::string seen = peer_view(server);
        EXPECT_TRUE(seen == "finished" || seen.find("stream reset by peer") != std::string::npos)
            << "round " << round << ": " << seen;
    }
    // The connection carries on.
    EXPECT_EQ(ping(client, server, "still here"), "still here");
}

// The client opens a stream with one byte; the server stops reading it, and
// a round trip on another stream makes sure its STOP_SENDING has gone out and
// the client's answering RESET_STREAM has come back.
struct StoppedStream {
    QuicStream client;
    QuicStream server;
};

StoppedStream stopped_by_server(ConnectionPtr client, ConnectionPtr server) {
    auto open = [](ConnectionPtr client, ConnectionPtr server) -> asio::awaitable<StoppedStream> {
        auto opened = must(co_await client->open_stream());
        must(co_await opened.send->write_all(std::vector<std::uint8_t>(1, 7)));
        auto accepted = must(co_await server->accept_stream());
        accepted.recv->stop(session_over);
        co_return StoppedStream{std::move(opened), std::move(accepted)};
    };
    StoppedStream streams = run(open(client, server));
    EXPECT_EQ(ping(client, server, "stop went out"), "stop went out");
    EXPECT_EQ(ping(server, client, "reset came back"), "reset came back");
    return streams;
}

TEST(SendStreamEnd, StoppingTheReceiveHalfLeavesTheSendHalfWorking) {
    Peers peers;
    auto [client, server] = connect(peers);
    StoppedStream streams = stopped_by_server(client, server);

    auto reply = [](QuicSendStream* send) -> asio::awaitable<Result<void>> {
        std::vector<std::uint8_t> ok(2, 'k');
        ok[0] = 'o';
        auto written = co_await send->write_all(std::move(ok));
        if (!written.ok()) co_return written;
        co_return co_await send->finish();
    };
    auto sent = run(reply(streams.server.send.get()));
    ASSERT_TRUE(sent.ok()) << sent.error().text();

    auto read_all = [](QuicRecvStream* recv) -> asio::awaitable<std::string> {
        std::vector<std::uint8_t> got(2);
        if (!must(co_await recv->read_exact(got))) co_return "(finished early)";
        std::uint8_t extra = 0;
        if (must(co_await recv->read_exact(std::span<std::uint8_t>(&extra, 1)))) co_return "(no end)";
        co_return std::string(got.begin(), got.end());
    };
    EXPECT_EQ(run(read_all(streams.client.recv.get())), "ok");
}

TEST(SendStreamEnd, ThePeersStopSendingFailsLaterWrites) {
    Peers peers;
    auto [client, server] = connect(peers);
    StoppedStream streams = stopped_by_server(client, server);

    auto write = [](QuicSendStream* send) -> asio::awaitable<Result<void>> {
        co_return co_await send->write_all(std::vector<std::uint8_t>(1, 8));
    };
    // A write may still be taken before the library refuses the stream; the
    // one after it, once a round trip has let the connection send, fails.
    (void)run(write(streams.client.send.get()));
    EXPECT_EQ(ping(client, server, "flushed"), "flushed");
    auto refused = run(write(streams.client.send.get()));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), "stream stopped by peer");
    // The connection carries on.
    EXPECT_EQ(ping(client, server, "still here"), "still here");
}

}  // namespace
}  // namespace ov::client::testing
