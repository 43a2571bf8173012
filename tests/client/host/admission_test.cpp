/*
 * Checks how the host answers an announced session: which viewer addresses it dials, what it sends
 * the server on accepting or rejecting, and when it refuses a relay. Server messages go in through
 * the fixture's say, the calls under test act on the run's shared state, and the results are read
 * from the messages sent, the pending sessions and the errors the delegate receives. Accepting is
 * also observed from outside, by UDP sockets that stand in for viewers.
 */
#include "client/host/admission.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asio/ip/udp.hpp>

#include <string>
#include <vector>

#include "tests/client/host/run_fixture.hpp"

namespace ov::client {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::RunFixture;

// Takes IPv4 and IPv6 text alike; make_address throws on malformed text, so a mistyped row fails
// the test.
proto::SocketAddr addr(const char* ip, std::uint16_t port) {
    return proto::SocketAddr(asio::ip::make_address(ip), port);
}

TEST(PathDialTargets, SkipsAddressesNoDialCanReachAndKeepsAtMostEight) {
    struct Row {
        std::string name;
        std::vector<proto::SocketAddr> given;
        std::vector<proto::SocketAddr> dialled;
    };
    std::vector<proto::SocketAddr> twelve;
    for (std::uint16_t port = 1; port <= 12; ++port) twelve.push_back(addr("192.168.1.20", port));
    const std::vector<proto::SocketAddr> first_eight(twelve.begin(), twelve.begin() + 8);
    // Two unusable addresses ahead of twelve good ones tell the order of the steps: cutting to
    // eight before filtering would leave only ports 1 to 6, while the expected result is ports 1
    // to 8.
    std::vector<proto::SocketAddr> bad_then_twelve = {addr("0.0.0.0", 5000), addr("10.0.0.1", 0)};
    bad_then_twelve.insert(bad_then_twelve.end(), twelve.begin(), twelve.end());

    const std::vector<Row> rows = {
        {"ordinary_v4_and_v6_kept_in_order",
         {addr("10.0.0.5", 4000), addr("fd00::5", 4001), addr("127.0.0.1", 4002)},
         {addr("10.0.0.5", 4000), addr("fd00::5", 4001), addr("127.0.0.1", 4002)}},
        {"unspecified", {addr("0.0.0.0", 4000), addr("::", 4000)}, {}},
        {"multicast", {addr("224.0.0.1", 4000), addr("239.1.2.3", 4000), addr("ff02::1", 4000)}, {}},
        {"broadcast", {addr("255.255.255.255", 4000)}, {}},
        {"port_zero", {addr("10.0.0.5", 0), addr("10.0.0.6", 4000)}, {addr("10.0.0.6", 4000)}},
        {"at_most_eight", twelve, first_eight},
        {"skipped_ones_do_not_count_toward_eight", bad_then_twelve, first_eight},
        {"none", {}, {}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(path_dial_targets(row.given), row.dialled) << row.name;
    }
}

// A UDP socket on loopback that never answers and tells where datagrams came from.
class SilentPeer {
public:
    // Port 0 lets the system choose a free port, so several peers can exist at once. The socket is
    // bound from here on, so a datagram that arrives before first_sender is called waits in its
    // queue.
    SilentPeer() : socket_(io_, proto::SocketAddr(asio::ip::address_v4::loopback(), 0)) {}

    proto::SocketAddr address() const { return socket_.local_endpoint(); }

    // The sender of the first datagram within a few seconds, if any.
    std::optional<proto::SocketAddr> first_sender() {
        // A blocking receive would hang the test when no dial arrives; this way the loop gets back
        // to its deadline. Any error, including "nothing there yet", leads to another try 10 ms
        // later.
        socket_.non_blocking(true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::array<std::uint8_t, 2048> buffer;
        while (std::chrono::steady_clock::now() < deadline) {
            proto::SocketAddr from;
            std::error_code ec;
            socket_.receive_from(asio::buffer(buffer), from, 0, ec);
            if (!ec) return from;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

private:
    // Declared before the socket, which is built on it and must be destroyed first.
    asio::io_context io_;
    asio::ip::udp::socket socket_;
};

TEST(Accept, QueuesAcceptWithTheRunsFingerprintAndAddressesThenDialsEveryViewerAddress) {
    RunFixture run;
    std::array<SilentPeer, 3> viewers;
    run.say(
        run.valid_incoming("session-1", {viewers[0].address(), viewers[1].address(), viewers[2].address()}));
    run.settle();

    // block_on returns once the accept has finished, so its message can be read straight away.
    ASSERT_TRUE(Runtime::get().block_on(accept_session(run.shared, "session-1")).ok());

    const auto sent = run.sent_so_far();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(proto::debug_string(sent[0]),
              proto::debug_string(proto::ClientToServer(
                  proto::to_server::Accept{"session-1", run.shared->fingerprint, run.shared->local_addrs})));
    EXPECT_TRUE(run.shared->pending.relay_secret("session-1").ok()) << "the entry stays pending, accepted";

    // Each dial leaves from the socket on which the host waits for the viewer.
    const std::uint16_t host_port = run.shared->endpoint.local_endpoint().port();
    for (auto& viewer : viewers) {
        const auto sender = viewer.first_sender();
        // Stops the test before the dereference below when a viewer was never dialled.
        ASSERT_TRUE(sender.has_value());
        EXPECT_EQ(sender->port(), host_port);
    }
}

TEST(Accept, UnknownSessionSendsNothing) {
    RunFixture run;
    // A session that was never announced counts as success with nothing to do, not as an error.
    ASSERT_TRUE(Runtime::get().block_on(accept_session(run.shared, "never-announced")).ok());
    EXPECT_THAT(run.sent_so_far(), IsEmpty());
}

TEST(Reject, ForgetsTheSessionAndTellsTheServerEvenWhenItWasNotPending) {
    RunFixture run;
    run.say(run.valid_incoming("session-1"));
    run.settle();

    // An ordinary call without block_on: both messages are read right after it, in the order of
    // the calls.
    reject_session(*run.shared, "session-1", "No, gracias");
    reject_session(*run.shared, "unknown", "Ocupado");

    const auto sent = run.sent_so_far();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(proto::debug_string(sent[0]), R"(Reject { session_id: "session-1", reason: "No, gracias" })");
    EXPECT_EQ(proto::debug_string(sent[1]), R"(Reject { session_id: "unknown", reason: "Ocupado" })");
    EXPECT_EQ(run.shared->pending.size(), 0u);

    // A relay for the rejected session is unknown from now on.
    run.say(proto::to_client::StartRelay{"session-1"});
    // The error tells the cases apart: a session no longer pending is "desconocida", while one
    // pending but not accepted is "no aceptada", as the next test shows.
    ASSERT_TRUE(run.delegate->wait_for("error relay: sesión desconocida"));
}

TEST(RelayJoin, RefusedForASessionNotYetAcceptedWhichStaysWaiting) {
    RunFixture run;
    run.say(run.valid_incoming("session-1"));
    run.say(proto::to_client::StartRelay{"session-1"});
    // Waiting for the error first makes sure the relay request was handled before the pending
    // entry is examined.
    ASSERT_TRUE(run.delegate->wait_for("error relay: sesión no aceptada"));

    // Accepting still yields a value, so the refused relay did not use up the entry.
    EXPECT_TRUE(run.shared->pending.accept("session-1").has_value());
}

}  // namespace
}  // namespace ov::client
