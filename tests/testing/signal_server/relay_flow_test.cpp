// The relay's two directions of a session, each on its own: bytes pass on
// as they arrive, a side that stops reading holds up only what is sent to it
// (and the relay holds no more of it than its windows allow), and every end
// of a stream (a reset, a request to stop sending) reaches the other side
// even while that side reads nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "client/lib/runtime.hpp"
#include "proto/tls/transport_config.hpp"
#include "testing/signal_server/relay.hpp"
#include "tests/testing/signal_server/relay_harness.hpp"
#include "tests/testing/signal_server/signal_harness.hpp"

namespace ov::testing::signal {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t flood_frame_body = 256 * 1024;

// A session of `host` with a viewer of its own, accepted and joined on the
// relay by both sides. Throws when the host's Accept does not reach the viewer.
struct RelayedSession {
    std::unique_ptr<RawClient> viewer;
    RelayEnd host_end;
    RelayEnd viewer_end;
};

RelayedSession relayed_session(ServerFixture& fixture, RawClient& host, const std::string& sid) {
    auto viewer = std::make_unique<RawClient>(fixture.server->server_info());
    viewer->send(to_server::Connect{4, fixture.session_token(host_id, sid), {viewer_addr}});
    const auto incoming = host.next_as<to_client::Incoming>();
    host.send(to_server::Accept{sid, {}, {host_addr}});
    viewer->next_as<to_client::PeerInfo>();
    RelayEnd host_end = join_relay(host, {sid, incoming.secret});
    RelayEnd viewer_end = join_relay(*viewer, {sid, incoming.secret});
    return {std::move(viewer), std::move(host_end), std::move(viewer_end)};
}

// Writes frames on a stream, one after another, from the engine's runtime
// until a write fails or the flood is dropped.
class Flood {
public:
    explicit Flood(std::shared_ptr<proto::SendStream> send)
        : progress_(send->progress()), stop_(std::make_shared<std::atomic<bool>>(false)) {
        client::Runtime::get().spawn("test flood", run(std::move(send), stop_));
    }
    ~Flood() { *stop_ = true; }
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;

    std::uint64_t sent() const { return progress_->sent.load(); }

    // Waits until the transport has sent at least `bytes` of the stream and
    // then nothing more for a while: the relay takes no more of it.
    bool wait_stalled_beyond(std::uint64_t bytes) const {
        const auto deadline = Clock::now() + 60s;
        std::uint64_t last = progress_->sent.load();
        auto last_change = Clock::now();
        while (Clock::now() < deadline) {
            std::this_thread::sleep_for(50ms);
            const std::uint64_t sent = progress_->sent.load();
            if (sent != last) {
                last = sent;
                last_change = Clock::now();
            } else if (sent >= bytes && Clock::now() - last_change >= 1s) {
                return true;
            }
        }
        return false;
    }

private:
    static asio::awaitable<void> run(std::shared_ptr<proto::SendStream> send,
                                     std::shared_ptr<std::atomic<bool>> stop) {
        for (std::uint8_t seed = 0; !*stop; ++seed) {
            std::vector<std::uint8_t> frame = body(flood_frame_body, seed);
            frame.insert(frame.begin(), proto::frame_header_size, 0);
            if (!(co_await proto::write_frame(*send, std::move(frame))).ok()) co_return;
        }
    }

    std::shared_ptr<const proto::SendProgress> progress_;
    std::shared_ptr<std::atomic<bool>> stop_;
};

// Ends a side's stream both ways, as a host ends a relayed session.
void end_both_ways(const RelayEnd& end) {
    end.send->reset(0);
    end.recv->stop(0);
}

// What the relay surely takes of one direction whose reader reads nothing,
// on a server granting `server`: the reader's stream window, what the relay
// passes on beyond what the reader acknowledges, and half the relay's own
// stream window for the sender (the transport announces credit given back
// once it adds up to half a window).
std::uint64_t taken_when_stalled(const proto::TransportConfig& server) {
    return proto::transport_config()->stream_receive_window + relay_ahead_bytes +
           server.stream_receive_window / 2;
}

TEST(RelayFlow, SessionsWhoseViewersStoppedReadingHoldNothingOfTheHostOnceItEndsThem) {
    OV_SIGNAL_TEST_ISOLATED();
    // Stream windows half the connection's, as our engines grant.
    const auto server = proto::transport_config();
    ServerFixture fixture(server);
    auto host = registered_host(fixture, host_id);

    // Two sessions in turn: the viewer reads nothing (and stays), the host
    // sends until the relay takes no more (its window for the host's stream
    // full), then ends the session. Left unread, the two windows would fill
    // the host's connection window at the server.
    std::vector<RelayedSession> stalled;
    for (const std::string sid : {"stalled-1", "stalled-2"}) {
        SCOPED_TRACE(sid);
        stalled.push_back(relayed_session(fixture, *host, sid));
        Flood flood(stalled.back().host_end.send);
        ASSERT_TRUE(flood.wait_stalled_beyond(taken_when_stalled(*server)));
        end_both_ways(stalled.back().host_end);
    }

    // The host's control stream still reaches the server, and a new session
    // is carried both ways.
    RelayedSession next = relayed_session(fixture, *host, "next");
    constexpr int frames = 16;
    for (int i = 0; i < frames; ++i) {
        write_body(next.host_end.send, body(flood_frame_body, static_cast<std::uint8_t>(i)));
    }
    for (int i = 0; i < frames; ++i) {
        auto got = read_body(next.viewer_end.recv);
        ASSERT_TRUE(got.ok()) << got.error().text();
        ASSERT_TRUE(got->has_value());
        EXPECT_EQ(**got, body(flood_frame_body, static_cast<std::uint8_t>(i)));
    }
    write_body(next.viewer_end.send, body(100, 1));
    auto back = read_body(next.host_end.recv);
    ASSERT_TRUE(back.ok()) << back.error().text();
    ASSERT_TRUE(back->has_value());
    EXPECT_EQ(**back, body(100, 1));
}

struct Direction {
    const char* name;
    bool host_sends;
};

void PrintTo(const Direction& direction, std::ostream* out) {
    *out << direction.name;
}

// A relayed session, with the end that sends and the end that reads in the
// case's direction.
struct DirectedSession {
    explicit DirectedSession(const Direction& direction)
        : host(registered_host(fixture, host_id)),
          session(relayed_session(fixture, *host, "s")),
          sender(direction.host_sends ? session.host_end : session.viewer_end),
          reader(direction.host_sends ? session.viewer_end : session.host_end) {}

    ServerFixture fixture;
    std::unique_ptr<RawClient> host;
    RelayedSession session;
    const RelayEnd& sender;
    const RelayEnd& reader;
};

class RelayEnds : public ::testing::TestWithParam<Direction> {};

TEST_P(RelayEnds, AReaderThatAsksForNoMoreStopsItsSender) {
    OV_SIGNAL_TEST_ISOLATED();
    const DirectedSession directed(GetParam());
    const RelayEnd& sender = directed.sender;
    const RelayEnd& reader = directed.reader;

    write_body(sender.send, body(10, 1));
    auto first = read_body(reader.recv);
    ASSERT_TRUE(first.ok() && first->has_value());
    reader.recv->stop(5);

    // The sender goes on writing, as a host sends video, until it hears.
    const auto deadline = Clock::now() + 20s;
    Result<void> written;
    for (std::uint8_t i = 0; written.ok() && Clock::now() < deadline; ++i) {
        written = try_write_body(sender.send, body(1000, i));
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_FALSE(written.ok()) << "the sender was never asked to stop";
    EXPECT_TRUE(written.error().mentions("stream stopped by peer")) << written.error().text();
}

TEST_P(RelayEnds, ASendersResetReachesAReaderThatReadsNothing) {
    OV_SIGNAL_TEST_ISOLATED();
    const DirectedSession directed(GetParam());
    const RelayEnd& sender = directed.sender;
    const RelayEnd& reader = directed.reader;

    Flood flood(sender.send);
    ASSERT_TRUE(flood.wait_stalled_beyond(taken_when_stalled(*relay_transport())));
    sender.send->reset(3);

    // The reader, which still reads nothing while the reset reaches the
    // relay, then gets what reached its own stream before the reset, and
    // the reset: not what the relay held of the sender's (up to the
    // sender's stream window). Were it to read at once, the window it opens
    // could reach the relay before the reset does and let frames through.
    std::this_thread::sleep_for(1s);
    const std::uint64_t reader_window = proto::transport_config()->stream_receive_window;
    const std::uint64_t crossing_the_reset = 1 << 20;
    std::uint64_t read = 0;
    for (;;) {
        auto got = read_body(reader.recv);
        if (!got.ok()) {
            EXPECT_TRUE(got.error().mentions("stream reset by peer")) << got.error().text();
            break;
        }
        ASSERT_TRUE(got->has_value()) << "the stream ended cleanly";
        read += (*got)->size() + proto::frame_header_size;
        ASSERT_LE(read, reader_window + crossing_the_reset) << "read what the relay held after the reset";
    }
}

class RelayCopies : public ::testing::TestWithParam<Direction> {};

// The start of a frame whose body is `body_size` bytes: its length and the
// first `first_bytes` of the body.
std::vector<std::uint8_t> frame_start(std::uint32_t body_size, std::size_t first_bytes) {
    std::vector<std::uint8_t> bytes = body(first_bytes, 9);
    for (std::size_t i = proto::frame_header_size; i-- > 0;) {
        bytes.insert(bytes.begin(), static_cast<std::uint8_t>(body_size >> (8 * i)));
    }
    return bytes;
}

TEST_P(RelayCopies, TheStartOfAFrameReachesTheReaderBeforeTheRestIsSent) {
    OV_SIGNAL_TEST_ISOLATED();
    const DirectedSession directed(GetParam());
    const RelayEnd& sender = directed.sender;
    const RelayEnd& reader = directed.reader;

    // As a large message on a slow link: its first bytes, and for now no more.
    const std::vector<std::uint8_t> start = frame_start(1 << 20, 64 * 1024);
    auto write = [](std::shared_ptr<proto::SendStream> send,
                    std::vector<std::uint8_t> bytes) -> asio::awaitable<Result<void>> {
        co_return co_await send->write_all(std::move(bytes));
    };
    const auto written = within(write(sender.send, start));
    ASSERT_TRUE(written && written->ok());

    auto read = [](std::shared_ptr<proto::RecvStream> recv,
                   std::size_t size) -> asio::awaitable<Result<std::vector<std::uint8_t>>> {
        std::vector<std::uint8_t> bytes(size);
        auto filled = co_await recv->read_exact(bytes);
        if (!filled.ok()) co_return std::move(filled).error();
        if (!*filled) co_return Error("the stream ended");
        co_return bytes;
    };
    const auto arrived = within(read(reader.recv, start.size()));
    ASSERT_TRUE(arrived) << "the relay held the start of the frame back";
    ASSERT_TRUE(arrived->ok()) << arrived->error().text();
    EXPECT_TRUE(**arrived == start) << "the bytes arrived changed";
}

TEST_P(RelayCopies, ASenderToAReaderThatReadsNothingIsHeldWithinTheWindows) {
    OV_SIGNAL_TEST_ISOLATED();
    const DirectedSession directed(GetParam());
    const RelayEnd& sender = directed.sender;

    Flood flood(sender.send);
    const auto server = relay_transport();
    ASSERT_TRUE(flood.wait_stalled_beyond(taken_when_stalled(*server)));
    // The reader's window, the relay's backlog towards it (more than it
    // passes on beyond what the reader acknowledges) and its window for the
    // sender, and what the relay holds between them: a piece read and not
    // yet written, and the last piece written over the backlog.
    const std::uint64_t held_between = 2 * relay_piece_bytes;
    EXPECT_LE(flood.sent(), proto::transport_config()->stream_receive_window + server->stream_send_backlog +
                                server->stream_receive_window + held_between)
        << "the relay buffered more of the sender than its windows allow";
}

INSTANTIATE_TEST_SUITE_P(Directions, RelayCopies,
                         ::testing::Values(Direction{"HostToViewer", true}, Direction{"ViewerToHost", false}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Directions, RelayEnds,
                         ::testing::Values(Direction{"HostToViewer", true}, Direction{"ViewerToHost", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ov::testing::signal
