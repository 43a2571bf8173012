// A send half ended from two places at once, as a session's end resets the
// stream its writer is finishing: the stream ends once, either way, and the
// peer learns of it. Run in the ThreadSanitizer build, this also shows that
// the two ends do not race on the half's own state.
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

}  // namespace
}  // namespace ov::client::testing
