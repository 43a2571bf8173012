/*
 * Runs a local signalling server inside the test process and checks its replies to messages
 * written by hand over real client connections. A host registers with a device token. A viewer
 * then connects with a session token, and the server gives the host an Incoming whose secret both
 * sides later present to join the relay. Replies are read from the client streams, while the
 * server's log of received messages and its host table show what it took in. In the tests that use
 * a server, the isolation macro comes before the fixture, so that server and clients open their
 * sockets in the same network namespace.
 */
#include "testing/signal_server/signal_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "client/net/quic_stream.hpp"
#include "tests/testing/signal_server/relay_harness.hpp"
#include "tests/testing/signal_server/signal_harness.hpp"

namespace ov::testing::signal {
namespace {

// One IPv4 and one IPv6 loopback address, so the brokering test covers both families. They are
// sent next to viewer_addr and host_addr, which are not loopback and must be dropped.
const proto::SocketAddr viewer_loopback_addr{asio::ip::make_address("127.0.0.1"), 4000};
const proto::SocketAddr host_loopback_addr{asio::ip::make_address("::1"), 5000};

// Gives a fingerprint that is easy to tell apart: filled(0xAB) is 32 bytes of 0xAB. Tests compare
// it to see whose Accept a PeerInfo came from.
proto::Bytes32 filled(std::uint8_t value) {
    proto::Bytes32 bytes;
    bytes.fill(value);
    return bytes;
}

TEST(SignalServer, HostRegistersUnderItsTokensRemoteIdAndIsSeenAtItsAddress) {
    OV_SIGNAL_TEST_ISOLATED();
    ServerFixture fixture;
    RawClient host(fixture.server->server_info());
    host.send(to_server::Register{4, fixture.device_token("987654321"), {host_addr}});

    const auto registered = host.next_as<to_client::Registered>();
    EXPECT_EQ(registered.remote_id, "987654321");
    // The client binds to loopback with port 0, so the system picks the port. With no address
    // translation on the way, the server must see exactly that endpoint.
    EXPECT_EQ(registered.observed_addr, host.local_endpoint());

    host.send(to_server::Ready{});
    // send() only queues the message and the test expects no reply to Ready, so it waits on the
    // server's log before looking at the server's state.
    const auto ready = fixture.server->received().wait_for(
        [](const Received& r) { return std::holds_alternative<to_server::Ready>(r.message); }, 5s);
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->remote_id, "987654321");
    EXPECT_EQ(fixture.server->host_client("987654321"), ready->client);
}

// Each case departs from a good registration in one respect, so the error code can be put down to
// that respect. The protocol 3 case, for instance, carries a valid token.
TEST(SignalServer, RefusesRegistrationsWithoutAValidDeviceToken) {
    OV_SIGNAL_TEST_ISOLATED();
    ServerFixture fixture;
    const TokenMinter stranger;
    // The subject stays fixed; type, remote ID and expiry vary. Who signs is chosen by the minter:
    // fixture.minter for tokens the server can verify, stranger for one it cannot.
    const auto claims = [](std::string typ, std::string rid, std::uint64_t exp) {
        return nlohmann::json{{"typ", typ}, {"sub", "device-1"}, {"rid", rid}, {"exp", exp}};
    };
    struct Case {
        const char* name;
        std::uint16_t version;
        std::string token;
        proto::ErrorCode code;
    };
    // An expiry 120 seconds in the past has to lie outside the server's clock tolerance; raising
    // that tolerance to two minutes or more would break this case.
    const Case cases[] = {
        {"protocol 3", 3, fixture.device_token(host_id), proto::ErrorCode::VersionMismatch},
        {"signed by another key", 4, stranger.mint(claims("device", host_id, unix_now() + 600)),
         proto::ErrorCode::InvalidToken},
        {"a session token", 4, fixture.minter.mint(claims("session", host_id, unix_now() + 600)),
         proto::ErrorCode::InvalidToken},
        {"expired beyond the tolerance", 4, fixture.minter.mint(claims("device", host_id, unix_now() - 120)),
         proto::ErrorCode::InvalidToken},
        {"remote ID of eight digits", 4, fixture.minter.mint(claims("device", "12345678", unix_now() + 600)),
         proto::ErrorCode::InvalidToken},
        {"not a token", 4, "device", proto::ErrorCode::InvalidToken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient host(fixture.server->server_info());
        host.send(to_server::Register{c.version, c.token, {}});
        EXPECT_EQ(host.next_as<to_client::Error>().code, c.code);
        // The server is shared by the cases, so this also shows that no earlier refusal left a
        // host registered under the ID.
        EXPECT_FALSE(fixture.server->host_client(host_id));
    }
}

TEST(SignalServer, BrokersASessionFromConnectToPeerInfo) {
    OV_SIGNAL_TEST_ISOLATED();
    ServerFixture fixture;
    const std::string token = fixture.session_token(host_id, "session-42");
    auto host = registered_host(fixture, host_id);
    RawClient viewer(fixture.server->server_info());
    viewer.send(to_server::Connect{4, token, {viewer_addr, viewer_loopback_addr}});

    // Only loopback addresses are passed on: a test's peers never dial the machine's other addresses.
    const auto incoming = host->next_as<to_client::Incoming>();
    EXPECT_EQ(incoming.session_id, "session-42");
    EXPECT_EQ(incoming.session_token, token);
    EXPECT_EQ(incoming.viewer_addrs, std::vector{viewer_loopback_addr});
    EXPECT_NE(incoming.secret, proto::Bytes32{});

    host->send(to_server::Accept{"session-42", filled(0xAB), {host_addr, host_loopback_addr}});
    const auto peer = viewer.next_as<to_client::PeerInfo>();
    EXPECT_EQ(peer.session_id, "session-42");
    EXPECT_EQ(peer.host_addrs, std::vector{host_loopback_addr});
    EXPECT_EQ(peer.cert_sha256, filled(0xAB));
    // Both sides must hold the same secret, since each presents it in its own JoinRelay.
    EXPECT_EQ(peer.secret, incoming.secret);
}

TEST(SignalServer, EverySessionGetsItsOwnSecret) {
    OV_SIGNAL_TEST_ISOLATED();
    ServerFixture fixture;
    auto b = brokered(fixture, "first");
    // brokered() has already read the first session's Incoming, so the next one the host reads
    // belongs to this viewer.
    RawClient second_viewer(fixture.server->server_info());
    second_viewer.send(to_server::Connect{4, fixture.session_token(host_id, "second"), {}});
    const auto second = b.host->next_as<to_client::Incoming>();
    EXPECT_EQ(second.session_id, "second");
    EXPECT_NE(second.secret, b.incoming.secret);
}

TEST(SignalServer, TellsTheViewerWhenTheHostIsOfflineOrRefuses) {
    OV_SIGNAL_TEST_ISOLATED();
    ServerFixture fixture;
    RawClient lonely(fixture.server->server_info());
    lonely.send(to_server::Connect{4, fixture.session_token("555555555", "s"), {}});
    EXPECT_EQ(lonely.next_as<to_client::Error>().code, proto::ErrorCode::Offline);

    // Uses session ID "s" again on the same server: the Connect refused as offline must not keep
    // the ID occupied.
    auto b = brokered(fixture, "s");
    b.host->send(to_server::Reject{"s", "No, gracias"});
    const auto refused = b.viewer->next_as<to_client::Error>();
    EXPECT_EQ(refused.code, proto::ErrorCode::Rejected);
    EXPECT_EQ(refused.message, "No, gracias");
}

TEST(SignalServer, OnlyTheSessionsHostCanAnswerIt) {
    OV_SIGNAL_TEST_ISOLATED();
    ServerFixture fixture;
    auto b = brokered(fixture, "s");
    auto other = registered_host(fixture, "111111111");
    // The two answers differ in their fingerprint, so the PeerInfo shows which host's Accept was
    // taken. The other host is properly registered, but the session's token names host_id.
    other->send(to_server::Accept{"s", filled(1), {}});
    b.host->send(to_server::Accept{"s", filled(2), {}});
    EXPECT_EQ(b.viewer->next_as<to_client::PeerInfo>().cert_sha256, filled(2));
}

TEST(SignalServer, RelaysFramesWrittenBeforeAndAfterTheSecondSideJoins) {
    OV_SIGNAL_TEST_ISOLATED();
    ServerFixture fixture;
    auto b = brokered(fixture, "relayed");
    b.viewer->send(to_server::RelayRequest{"relayed"});
    EXPECT_EQ(b.host->next_as<to_client::StartRelay>().session_id, "relayed");

    // The viewer joins first and writes at once, as the viewer engine does.
    const RelayEnd viewer = join_relay(*b.viewer, {"relayed", b.incoming.secret});
    write_body(viewer.send, body(10, 1));
    write_body(viewer.send, body(300'000, 2));
    // Waits until the server has the viewer's JoinRelay before the host joins; otherwise the two
    // streams could arrive in either order.
    const auto viewer_client = fixture.server->received().wait_for(
        [](const Received& r) { return std::holds_alternative<to_server::JoinRelay>(r.message); }, 5s);
    ASSERT_TRUE(viewer_client);

    const RelayEnd host = join_relay(*b.host, {"relayed", b.incoming.secret});
    // Filters by the host's client, because the viewer's JoinRelay is in play too. The wrapper is
    // needed since a failed ASSERT in a helper returns only from that helper.
    ASSERT_NO_FATAL_FAILURE(wait_for_join(*fixture.server, *fixture.server->host_client(host_id)));
    write_body(viewer.send, body(20, 3));
    write_body(host.send, body(70'000, 4));

    // Sizes and seeds differ, so a lost, swapped or altered frame fails the comparison. The first
    // two frames were written before the host joined, the third after.
    for (const auto& expected : {body(10, 1), body(300'000, 2), body(20, 3)}) {
        auto got = read_body(host.recv);
        ASSERT_TRUE(got.ok()) << got.error().text();
        ASSERT_TRUE(got->has_value());
        EXPECT_EQ(**got, expected);
    }
    auto back = read_body(viewer.recv);
    ASSERT_TRUE(back.ok()) << back.error().text();
    ASSERT_TRUE(back->has_value());
    EXPECT_EQ(**back, body(70'000, 4));

    // The viewer's end of its stream reaches the host as the clean end.
    auto finish = [](std::shared_ptr<proto::SendStream> send) -> asio::awaitable<Result<void>> {
        co_return co_await send->finish();
    };
    ASSERT_TRUE(within(finish(viewer.send)));
    // finish() ends only the viewer's sending direction. read_body then reports success with no
    // frame, whereas a reset would give an error.
    auto end = read_body(host.recv);
    ASSERT_TRUE(end.ok()) << end.error().text();
    EXPECT_FALSE(end->has_value());
}

TEST(SignalServer, PassesAResetRelayStreamOn) {
    OV_SIGNAL_TEST_ISOLATED();
    ServerFixture fixture;
    auto b = brokered(fixture, "relayed");
    const RelayEnd host = join_relay(*b.host, {"relayed", b.incoming.secret});
    const RelayEnd viewer = join_relay(*b.viewer, {"relayed", b.incoming.secret});
    write_body(viewer.send, body(5, 9));
    // Reading this frame first proves the relay is carrying the session. It also keeps the frame
    // out of the reset's way, as a reset may discard data not yet delivered.
    auto first = read_body(host.recv);
    ASSERT_TRUE(first.ok() && first->has_value());

    viewer.send->reset(7);
    auto after = read_body(host.recv);
    ASSERT_FALSE(after.ok());
    EXPECT_TRUE(after.error().mentions("stream reset by peer")) << after.error().text();
}

TEST(SignalServer, RefusesRelayStreamsWithoutTheSessionsSecret) {
    OV_SIGNAL_TEST_ISOLATED();
    ServerFixture fixture;
    auto b = brokered(fixture, "relayed");
    // The outsider has a working connection but no session. Its Connect names a host that is not
    // registered, and waiting for Offline makes sure the server has handled that opening before
    // the join attempt.
    RawClient outsider(fixture.server->server_info());
    outsider.send(to_server::Connect{4, fixture.session_token("999999999", "elsewhere"), {}});
    ASSERT_EQ(outsider.next_as<to_client::Error>().code, proto::ErrorCode::Offline);

    struct Case {
        const char* name;
        RawClient* joiner;
        to_server::JoinRelay join;
    };
    proto::Bytes32 wrong = b.incoming.secret;
    // Flips the lowest bit of the last byte, so 0x40 would become 0x41. A comparison that skipped
    // the end of the secret would let this through.
    wrong[31] ^= 1;
    const Case cases[] = {
        {"unknown session", b.viewer.get(), {"no-such-session", b.incoming.secret}},
        {"wrong secret", b.viewer.get(), {"relayed", wrong}},
        {"right secret from a stranger's connection", &outsider, {"relayed", b.incoming.secret}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Writing the join succeeds even when it is refused; the refusal shows up as a reset when
        // the answer is read.
        const RelayEnd end = join_relay(*c.joiner, c.join);
        auto answer = read_body(end.recv);
        ASSERT_FALSE(answer.ok());
        EXPECT_TRUE(answer.error().mentions("stream reset by peer")) << answer.error().text();
    }

    // None of them took the session's place: its two sides still meet.
    const RelayEnd host = join_relay(*b.host, {"relayed", b.incoming.secret});
    const RelayEnd viewer = join_relay(*b.viewer, {"relayed", b.incoming.secret});
    write_body(viewer.send, body(3, 5));
    auto got = read_body(host.recv);
    ASSERT_TRUE(got.ok()) << got.error().text();
    ASSERT_TRUE(got->has_value());
    EXPECT_EQ(**got, body(3, 5));
}

TEST(SignalServer, WakeRequestReachesEveryOnlineHelper) {
    OV_SIGNAL_TEST_ISOLATED();
    ServerFixture fixture;
    auto helper_a = registered_host(fixture, "111111111");
    auto helper_b = registered_host(fixture, "222222222");
    auto bystander = registered_host(fixture, "333333333");
    // 999999999 is listed but not online, and 333333333 is online but not listed. Hence two
    // helpers are counted. The MAC addresses mix lower and upper case and must parse to the same
    // kind of bytes.
    const std::string token = fixture.minter.mint({{"typ", "wake"},
                                                   {"tgt", "444444444"},
                                                   {"macs", {"00:1a:2b:3c:4d:5e", "AA:BB:CC:DD:EE:01"}},
                                                   {"helpers", {"111111111", "222222222", "999999999"}},
                                                   {"exp", unix_now() + 600}});

    RawClient waker(fixture.server->server_info());
    waker.send(to_server::WakeRequest{4, token});
    EXPECT_EQ(waker.next_as<to_client::WakeSent>().helpers, 2u);
    const std::vector<proto::MacAddress> macs = {{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e},
                                                 {0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0x01}};
    EXPECT_EQ(helper_a->next_as<to_client::Wake>().macs, macs);
    EXPECT_EQ(helper_b->next_as<to_client::Wake>().macs, macs);

    // The bystander got nothing: the next thing it sees is what the test sends.
    ASSERT_TRUE(fixture.server->send_to_host("333333333", to_client::Pong{}));
    // Messages on a stream keep their order, so a Wake sent by mistake would be read here first
    // and next_as would throw.
    EXPECT_NO_THROW(bystander->next_as<to_client::Pong>());
}

TEST(SignalServer, ScriptedOpeningRepliesInOrderThenEndsTheStream) {
    OV_SIGNAL_TEST_ISOLATED();
    ServerFixture fixture;
    // While a script is set, it replaces the normal rules for this opening: the valid token below
    // gets the two scripted replies instead of Registered, and the final true ends the stream
    // after them.
    fixture.server->script(
        Opening::register_host,
        Script{{to_client::Pong{}, to_client::Error{proto::ErrorCode::Internal, "mantenimiento"}}, true});
    RawClient host(fixture.server->server_info());
    host.send(to_server::Register{4, fixture.device_token(host_id), {}});
    EXPECT_NO_THROW(host.next_as<to_client::Pong>());
    EXPECT_EQ(host.next_as<to_client::Error>().message, "mantenimiento");
    EXPECT_FALSE(host.next().has_value());
    EXPECT_FALSE(fixture.server->host_client(host_id));

    // Restoring the rules registers the next host normally.
    fixture.server->script(Opening::register_host, std::nullopt);
    // registered_host throws unless the reply is Registered with the expected ID, so not throwing
    // is the whole check.
    EXPECT_NO_THROW(registered_host(fixture, host_id));
}

TEST(SignalServer, ParsesTheFixtureKeyFileStrictly) {
    TokenMinter minter;
    const std::string hex = proto::to_hex(minter.public_key());
    // Whitespace around the key is accepted, as a text file usually ends in a newline.
    const auto key = parse_fixture_key("  " + hex + "\n");
    ASSERT_TRUE(key.ok()) << key.error().text();
    EXPECT_EQ(*key, minter.public_key());
    // One digit too few, one too many, the right length with two characters that are not hex
    // digits, and no text at all.
    for (const std::string& bad : {hex.substr(1), hex + "0", hex.substr(0, 62) + "zz", std::string()}) {
        EXPECT_FALSE(parse_fixture_key(bad).ok()) << bad;
    }
}

}  // namespace
}  // namespace ov::testing::signal
