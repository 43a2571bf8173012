/*
 * Drives real QUIC endpoints and checks what callers see: one port that both accepts and dials,
 * the source address of replies, stream turnover, bounded buffering, and how waiting operations
 * end on a close. Tests build their endpoints with the fixture and run coroutines on the shared
 * runtime while the test thread blocks. Operations that must stay pending run in the background
 * and publish their result as text in a shared slot, which the test thread polls. Several
 * coroutines return a string whose empty value means success, so a failed comparison says what
 * went wrong.
 */
#include "client/net/quic_endpoint.hpp"

#include <gtest/gtest.h>

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/ip/address_v4.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "testing/netns/private_netns.hpp"
#include "tests/client/net/quic_fixture.hpp"
#include "tests/client/net/udp_relay.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;
using namespace ov::client::testing;

constexpr std::size_t mib = 1u << 20;

// The outcome of `task`, or nullopt when `limit` passed first.
template <class T>
asio::awaitable<std::optional<T>> within(std::chrono::milliseconds limit, asio::awaitable<T> task) {
    // Nothing runs until the `||` is awaited, since asio awaitables start lazily. The first side
    // to succeed wins, the other is cancelled, and the race is over only when both have ended. A
    // throw does not win: if `task` throws before the limit, the timer still runs out and the
    // result is nullopt.
    auto timeout = sleep_for(limit);
    auto race = std::move(task) || std::move(timeout);
    auto outcome = co_await std::move(race);
    if (outcome.index() == 0) co_return std::get<0>(std::move(outcome));
    co_return std::nullopt;
}

// An operation left running in the background; `outcome` is its text once `done`.
struct Pending {
    // Set after `outcome` is written, so a thread that reads true here may read `outcome` without
    // a lock.
    std::atomic<bool> done{false};
    std::string outcome;
};

// Returns without waiting for the operation; caller and coroutine share the slot, so either may
// let go first. If `operation` throws, `done` stays false and all_done reports a timeout.
std::shared_ptr<Pending> start(asio::awaitable<std::string> operation) {
    auto slot = std::make_shared<Pending>();
    // Captures nothing and takes its state by value: this lambda object dies when start returns,
    // while the parameters live on in the coroutine frame.
    auto task = [](asio::awaitable<std::string> operation,
                   std::shared_ptr<Pending> slot) -> asio::awaitable<void> {
        slot->outcome = co_await std::move(operation);
        slot->done = true;
    };
    Runtime::get().spawn("pending operation", task(std::move(operation), slot));
    return slot;
}

// Waits up to `limit` for every operation to end.
bool all_done(const std::vector<std::shared_ptr<Pending>>& operations, std::chrono::milliseconds limit) {
    // Polls by sleeping, so it belongs on the test thread; inside a coroutine it would hold up a
    // runtime thread.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto done = [&] {
        return std::all_of(operations.begin(), operations.end(), [](auto& p) { return p->done.load(); });
    };
    while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    return done();
}

template <class T>
std::string outcome_text(const Result<T>& result) {
    return result.ok() ? "succeeded" : result.error().text();
}

// The body starts only when awaited, so the endpoint behind the pointer must live until then and
// through the dial.
asio::awaitable<ConnectionPtr> dial(QuicEndpoint* from, asio::ip::udp::endpoint to,
                                    std::shared_ptr<const proto::ClientConfig> config) {
    auto dialled = co_await from->connect(to, config, "orvane");
    co_return must(std::move(dialled));
}

asio::awaitable<ConnectionPtr> accept_one(QuicEndpoint* on) {
    auto accepted = co_await on->accept();
    co_return must(std::move(accepted));
}

TEST(QuicEndpoint, OnePortAcceptsOnePeerWhileItDialsAnother) {
    Peers a_and_b;  // the server endpoint is A; B dials A from the client endpoint
    Peers c;        // C is another server, which A dials
    QuicEndpoint& a = a_and_b.server;

    auto task = [](QuicEndpoint* a, QuicEndpoint* b, QuicEndpoint* c,
                   std::shared_ptr<const proto::ClientConfig> to_a,
                   std::shared_ptr<const proto::ClientConfig> to_c)
        -> asio::awaitable<std::tuple<ConnectionPtr, ConnectionPtr, ConnectionPtr, ConnectionPtr>> {
        auto a_dials_c = dial(a, c->local_endpoint(), to_c);
        auto b_dials_a = dial(b, a->local_endpoint(), to_a);
        auto a_accepts = accept_one(a);
        auto c_accepts = accept_one(c);
        // `&&` runs all four at the same time, so A is dialling while it accepts. The results come
        // back as one flat tuple in operand order, which the structured binding below relies on.
        // If one throws, the rest are cancelled.
        auto all =
            std::move(a_dials_c) && std::move(b_dials_a) && std::move(a_accepts) && std::move(c_accepts);
        co_return co_await std::move(all);
    };
    auto [a_to_c, b_to_a, a_from_b, c_from_a] =
        run(task(&a, &a_and_b.client, &c.server, a_and_b.client_config(), c.client_config()));

    // C sees A's dial come from the very port on which A accepts.
    EXPECT_EQ(c_from_a->remote_endpoint().port(), a.local_endpoint().port());
    EXPECT_EQ(a_from_b->remote_endpoint().port(), a_and_b.client.local_endpoint().port());
    EXPECT_EQ(ping(a_to_c, c_from_a, "A to C"), "A to C");
    EXPECT_EQ(ping(b_to_a, a_from_b, "B to A"), "B to A");
    EXPECT_EQ(ping(a_from_b, b_to_a, "A to B"), "A to B");
}

TEST(QuicEndpoint, WildcardBoundEndpointAnswersFromTheAddressThePeerUsed) {
    OV_RUN_IN_PRIVATE_NETNS();
    // A new network namespace has its loopback interface down, so it is brought up before anything
    // binds or sends.
    ASSERT_TRUE(ov::testing::ip("link set lo up"));
    Peers peers(proto::transport_config(), {asio::ip::address_v4::any(), 0});
    // The peer sends to 127.0.0.2; the route back to it would pick 127.0.0.1.
    const asio::ip::udp::endpoint used{asio::ip::make_address_v4("127.0.0.2"),
                                       peers.server.local_endpoint().port()};
    UdpRelay relay(used);
    auto [client, server] = connect(peers, relay.address(), peers.client_config());
    EXPECT_EQ(ping(client, server, "from where?"), "from where?");
    EXPECT_EQ(relay.reply_sources(), std::vector<asio::ip::udp::endpoint>{used});
}

// A thousand is far beyond the sixteen streams that may be open at once, so this passes only if
// finished streams give their place back to new ones.
TEST(QuicEndpoint, AThousandShortStreamsOneAfterAnotherAllSucceed) {
    Peers peers;
    auto [client, server] = connect(peers);
    auto exchange = [](ConnectionPtr client, ConnectionPtr server, int i) -> asio::awaitable<std::string> {
        auto out = must(co_await client->open_stream());
        // Request 0 is pattern bytes 0 to 4, request 1 is bytes 1 to 5, and so on, so data from a
        // neighbouring stream would not compare equal.
        std::vector<std::uint8_t> request = pattern(static_cast<std::size_t>(i), 5);
        must(co_await out.send->write_all(request));
        must(co_await out.send->finish());
        // Comes after the write because a QUIC peer learns of a stream from its first frame.
        auto in = must(co_await server->accept_stream());
        std::vector<std::uint8_t> got(5);
        if (!must(co_await in.recv->read_exact(got)) || got != request) co_return "request garbled";
        must(co_await in.send->write_all(got));
        must(co_await in.send->finish());
        // One more read must find the end of the stream: read_exact gives false when the stream
        // finishes first, so true means an extra byte.
        std::uint8_t end = 0;
        if (must(co_await in.recv->read_exact(std::span<std::uint8_t>(&end, 1))))
            co_return "request too long";
        std::vector<std::uint8_t> back(5);
        if (!must(co_await out.recv->read_exact(back)) || back != request) co_return "answer garbled";
        if (must(co_await out.recv->read_exact(std::span<std::uint8_t>(&end, 1))))
            co_return "answer too long";
        co_return "";
    };
    auto task = [](ConnectionPtr client, ConnectionPtr server,
                   decltype(exchange) exchange) -> asio::awaitable<std::string> {
        for (int i = 0; i < 1000; ++i) {
            auto one = exchange(client, server, i);
            auto outcome = co_await within(5000ms, std::move(one));
            if (!outcome) co_return "stream " + std::to_string(i) + " never completed";
            if (!outcome->empty()) co_return "stream " + std::to_string(i) + ": " + *outcome;
        }
        co_return "";
    };
    EXPECT_EQ(run(task(client, server, exchange)), "");
}

TEST(QuicEndpoint, SlowReaderKeepsBothSidesBufferedBytesBounded) {
    Peers peers;
    auto [client, server] = connect(peers);
    constexpr std::size_t total = 48 * mib;
    const std::uint64_t send_window = peers.transport->send_window;
    const std::uint64_t stream_window = peers.transport->stream_receive_window;

    auto written = std::make_shared<std::atomic<std::size_t>>(0);
    auto writer = [](ConnectionPtr client,
                     std::shared_ptr<std::atomic<std::size_t>> written) -> asio::awaitable<std::string> {
        auto stream = must(co_await client->open_stream());
        for (std::size_t offset = 0; offset < total; offset += mib) {
            auto chunk = pattern(offset, mib);
            must(co_await stream.send->write_all(std::move(chunk)));
            *written += mib;
        }
        must(co_await stream.send->finish());
        co_return "written";
    };
    auto writing = start(writer(client, written));

    struct Peak {
        std::uint64_t unacknowledged = 0;
        std::uint64_t unread = 0;
    };
    auto reader = [](ConnectionPtr client, ConnectionPtr server,
                     std::shared_ptr<std::atomic<std::size_t>> written,
                     std::uint64_t stream_window) -> asio::awaitable<std::pair<Peak, std::string>> {
        Peak peak;
        auto sample = [](ConnectionPtr client, ConnectionPtr server, Peak* peak) -> asio::awaitable<void> {
            // The two ends are asked in turn, so the figures belong to slightly different moments.
            // Each peak is the highest value sampled, which may be below the highest reached.
            const auto sent = co_await client->buffered();
            const auto received = co_await server->buffered();
            peak->unacknowledged = std::max(peak->unacknowledged, sent.unacknowledged);
            peak->unread = std::max(peak->unread, received.unread);
        };
        auto stream = must(co_await server->accept_stream());
        // Nothing read yet: the writer fills the reader's window, however
        // long a busy machine makes it take.
        const auto give_up = std::chrono::steady_clock::now() + 10s;
        // Samples before the first check and again after each wait, so the condition looks at a
        // fresh figure. Half a window is enough to go on; after ten seconds a verdict is returned
        // instead of looping on.
        for (co_await sample(client, server, &peak); peak.unread <= stream_window / 2;
             co_await sample(client, server, &peak)) {
            if (std::chrono::steady_clock::now() > give_up)
                co_return std::pair{peak, std::string("the reader's window never filled")};
            co_await sleep_for(10ms);
        }
        std::size_t read = 0;
        std::vector<std::uint8_t> piece(64 * 1024);
        // A reader that takes a small piece now and then.
        for (int step = 0; step < 40; ++step) {
            co_await sample(client, server, &peak);
            if (*written > read + 8 * mib + 17 * mib)
                co_return std::pair{peak, std::string("the writer ran ahead")};
            if (!must(co_await stream.recv->read_exact(piece)))
                co_return std::pair{peak, std::string("ended early")};
            if (piece != pattern(read, piece.size())) co_return std::pair{peak, std::string("bytes differ")};
            read += piece.size();
            co_await sleep_for(10ms);
        }
        if (*written >= total) co_return std::pair{peak, std::string("the writer was never held back")};
        // Then everything else at full speed, still byte-exact.
        std::vector<std::uint8_t> rest(mib);
        while (read < total) {
            // 45.5 MiB remain at first, so 45 full reads are followed by one of 512 KiB; the
            // buffer shrinks for that last one because read_exact fills all of it.
            const std::size_t n = std::min(rest.size(), total - read);
            rest.resize(n);
            if (!must(co_await stream.recv->read_exact(rest)))
                co_return std::pair{peak, std::string("ended early")};
            if (rest != pattern(read, n)) co_return std::pair{peak, std::string("bytes differ")};
            read += n;
        }
        co_return std::pair{peak, std::string("")};
    };
    const auto [peak, verdict] = run(reader(client, server, written, stream_window));
    EXPECT_EQ(verdict, "");
    // One write piece may start just under the send window.
    EXPECT_LE(peak.unacknowledged, send_window + mib);
    // The lower bounds catch counters stuck at zero, which would meet the upper bounds without
    // measuring anything.
    EXPECT_GT(peak.unacknowledged, 0u);
    EXPECT_LE(peak.unread, stream_window);
    EXPECT_GT(peak.unread, stream_window / 2) << "the reader's window never filled";
    ASSERT_TRUE(all_done({writing}, 10000ms));
    EXPECT_EQ(writing->outcome, "written");
}

// How a connection ends in the cancellation table, and the text every
// operation still pending on it must fail with.
// Waits until `count` has stopped growing for a while; gives its value.
std::size_t settled(const std::atomic<std::size_t>& count) {
    // Returns after one 500 ms interval without change, so a call takes at least that long. There
    // is no upper limit: the count must come to rest.
    std::size_t last = count.load();
    for (;;) {
        std::this_thread::sleep_for(500ms);
        const std::size_t now = count.load();
        if (now == last) return now;
        last = now;
    }
}

TEST(QuicEndpoint, AStreamWhoseReaderStallsLeavesTheOtherStreamsRoom) {
    Peers peers;
    auto [client, server] = connect(peers);
    const std::uint64_t send_window = peers.transport->send_window;
    const std::uint64_t stream_window = peers.transport->stream_receive_window;

    // Far more than the reader's window and the whole send window.
    const std::size_t stalled_total = 2 * send_window + stream_window;
    auto written = std::make_shared<std::atomic<std::size_t>>(0);
    auto writer = [](ConnectionPtr client, std::shared_ptr<std::atomic<std::size_t>> written,
                     std::size_t total) -> asio::awaitable<std::string> {
        auto stream = must(co_await client->open_stream());
        for (std::size_t offset = 0; offset < total; offset += mib) {
            auto written_now = co_await stream.send->write_all(pattern(offset, mib));
            // Returned as text and not passed to must, because the close at the end of the test
            // makes this write fail on purpose.
            if (!written_now.ok()) co_return written_now.error().text();
            *written += mib;
        }
        co_return "written";
    };
    auto stalled = start(writer(client, written, stalled_total));
    // The server takes the stream and reads nothing of it.
    auto take = [](ConnectionPtr server) -> asio::awaitable<std::optional<QuicStream>> {
        co_return must(co_await server->accept_stream());
    };
    // Stays in scope to the end of the test, so the server keeps its handle on the stream while
    // the bytes go unread.
    const std::optional<QuicStream> taken = run(take(server));
    EXPECT_GT(settled(*written), stream_window);
    EXPECT_FALSE(stalled->done.load());

    auto other = [](ConnectionPtr client, ConnectionPtr server) -> asio::awaitable<std::string> {
        auto out = must(co_await client->open_stream());
        // Write and finish are awaited before the server accepts, so 1 MiB has to find room while
        // nobody is reading it.
        if (!(co_await out.send->write_all(pattern(0, mib))).ok()) co_return "write failed";
        if (!(co_await out.send->finish()).ok()) co_return "finish failed";
        auto in = must(co_await server->accept_stream());
        std::vector<std::uint8_t> read(mib);
        if (!must(co_await in.recv->read_exact(read))) co_return "ended early";
        co_return read == pattern(0, mib) ? "" : "bytes differ";
    };
    // nullopt, meaning the limit passed, is unequal to the empty string, so a starved stream fails
    // here instead of hanging.
    EXPECT_EQ(run(within(10000ms, other(client, server))), std::optional<std::string>(""));

    client->close(0, "");
    ASSERT_TRUE(all_done({stalled}, 10000ms));
}

// One row of the table: `trigger` ends the connection, and `text` is what the pending operations
// and the client connection must then report. `trigger` is a plain function pointer, so its lambda
// cannot capture.
struct Ending {
    const char* name;
    void (*trigger)(Peers& peers, ConnectionPtr client);
    const char* text;
};

class PendingOperations : public ::testing::TestWithParam<Ending> {};

TEST_P(PendingOperations, FailWithTheReasonWhenTheConnectionGoes) {
    Peers peers;
    auto [client, server] = connect(peers);
    // Two streams of the peer's sixteen carry a read and a write, fourteen more
    // use up the limit, so that a seventeenth must wait.
    auto setup = [](ConnectionPtr client) -> asio::awaitable<std::vector<QuicStream>> {
        std::vector<QuicStream> streams;
        for (int i = 0; i < 16; ++i) streams.push_back(must(co_await client->open_stream()));
        co_return streams;
    };
    std::vector<QuicStream> streams = run(setup(client));

    auto read = [](proto::RecvStream* recv) -> asio::awaitable<std::string> {
        std::uint8_t byte = 0;
        auto result = co_await recv->read_exact(std::span<std::uint8_t>(&byte, 1));
        co_return outcome_text(result);
    };
    auto write = [](proto::SendStream* send) -> asio::awaitable<std::string> {
        // More than the peer's window and our send window together: it must wait.
        std::vector<std::uint8_t> bytes(40 * mib, 0x5a);
        auto result = co_await send->write_all(std::move(bytes));
        co_return outcome_text(result);
    };
    auto accept = [](ConnectionPtr client) -> asio::awaitable<std::string> {
        auto result = co_await client->accept_stream();
        co_return outcome_text(result);
    };
    auto open = [](ConnectionPtr client) -> asio::awaitable<std::string> {
        auto result = co_await client->open_stream();
        co_return outcome_text(result);
    };
    // None of the four can complete by itself: the server writes nothing, opens no stream and
    // reads nothing, and the stream limit is used up. The read and the write hold raw pointers to
    // objects that `streams` must keep alive until they end.
    const std::vector<std::shared_ptr<Pending>> pending{start(read(streams[0].recv.get())),
                                                        start(write(streams[1].send.get())),
                                                        start(accept(client)), start(open(client))};
    run([]() -> asio::awaitable<bool> {
        co_await sleep_for(300ms);
        co_return true;
    }());
    // The message is evaluated only when the assertion fails, that is once `done` is true, so it
    // reads a finished `outcome`.
    for (const auto& operation : pending) ASSERT_FALSE(operation->done) << operation->outcome;

    GetParam().trigger(peers, client);
    ASSERT_TRUE(all_done(pending, 30s));
    for (const auto& operation : pending) EXPECT_EQ(operation->outcome, GetParam().text);
    EXPECT_EQ(end_text(client), GetParam().text);
}

// Closing the connection or its own endpoint both count as local; code and reason pass through, so
// close(5, "done here") gives "closed locally (code 5): done here". The name becomes part of the
// test name, where gtest allows just letters, digits and underscores, without repeats.
INSTANTIATE_TEST_SUITE_P(
    Endings, PendingOperations,
    ::testing::Values(Ending{"connection_closed_here",
                             [](Peers&, ConnectionPtr client) { client->close(5, "done here"); },
                             "closed locally (code 5): done here"},
                      Ending{"endpoint_closed_here",
                             [](Peers& peers, ConnectionPtr) { peers.client.close(0, "viewer closed"); },
                             "closed locally (code 0): viewer closed"},
                      Ending{"peer_endpoint_closed",
                             [](Peers& peers, ConnectionPtr) { peers.server.close(0, "host stopped"); },
                             "closed by peer (code 0): host stopped"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QuicEndpoint, ClosingEndsEveryConnectionAndAPendingAccept) {
    Peers peers;
    auto second_client = must(QuicEndpoint::bind(loopback_any));
    auto [first, first_accepted] = connect(peers);
    auto [second, second_accepted] =
        connect(second_client, peers.server, peers.server.local_endpoint(), peers.client_config());
    auto waiting = [](QuicEndpoint* server) -> asio::awaitable<std::string> {
        auto result = co_await server->accept();
        co_return outcome_text(result);
    };
    // Started after both connections have been accepted; earlier, it could have taken one of them
    // in place of connect.
    const auto accept = start(waiting(&peers.server));

    peers.server.close(0, "host stopped");
    EXPECT_EQ(end_text(first), "closed by peer (code 0): host stopped");
    EXPECT_EQ(end_text(second), "closed by peer (code 0): host stopped");
    ASSERT_TRUE(all_done({accept}, 5000ms));
    // A pending accept belongs to no connection, so it fails with the endpoint's own text and not
    // with the close code and reason.
    EXPECT_EQ(accept->outcome, "endpoint closed");
}

TEST(QuicEndpoint, GoesIdleOnceItsLastConnectionHasClosed) {
    Peers peers;
    auto [client, server] = connect(peers);
    auto idle = [](QuicEndpoint* endpoint) -> asio::awaitable<std::string> {
        co_await endpoint->wait_idle();
        co_return "idle";
    };
    const auto client_idle = start(idle(&peers.client));
    // Shows that wait_idle really waits; one that returned at once would pass the check after the
    // close.
    EXPECT_FALSE(all_done({client_idle}, 200ms)) << "idle while a connection is open";

    client->close(0, "done");
    // The closed connection lingers a few probe timeouts before it is gone.
    EXPECT_TRUE(all_done({client_idle}, 5000ms));
    EXPECT_EQ(end_text(server), "closed by peer (code 0): done");
}

}  // namespace
}  // namespace ov::client
