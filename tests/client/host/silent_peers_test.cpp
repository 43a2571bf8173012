// Peers that finish the QUIC handshake and never say Hello: they can neither
// keep a prompt viewer out nor make the host buffer what they push.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <thread>

#include "client/host/registration.hpp"
#include "client/lib/runtime.hpp"
#include "proto/tls/identity.hpp"
#include "proto/tls/quic_tls_config.hpp"
#include "testing/must.hpp"
#include "testing/peers/silent_strangers.hpp"
#include "tests/client/host/session_fixture.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using ov::testing::must;
using ov::testing::SilentStrangers;
using testing::SessionFixture;

constexpr std::size_t mebibyte = 1024 * 1024;

// The host's port on loopback, as its `PeerInfo` gives it.
asio::ip::udp::endpoint host_on_loopback(const proto::to_client::PeerInfo& info) {
    return {asio::ip::address_v4::loopback(), info.host_addrs.at(0).port()};
}

TEST(HostSilentPeers, StrangersFromManyAddressesDoNotKeepAPromptViewerOut) {
    SessionFixture f;  // 32 waiting places, a 10 s Hello limit
    auto asked = f.ask("s-1");
    // More strangers than places, four from each of ten addresses.
    SilentStrangers strangers(host_on_loopback(asked.info), asked.info.cert_sha256, 40, 4);
    // The latest ones took the places of the longest waiting.
    EXPECT_TRUE(strangers.wait_open_at_most(32, 5s));
    EXPECT_FALSE(strangers.is_open(0));
    EXPECT_TRUE(strangers.is_open(39));

    ASSERT_TRUE(asked.viewer->open_direct(asked.info).ok());
    ASSERT_TRUE(asked.viewer->send_plain(asked.viewer->hello(asked.info)));
    EXPECT_TRUE(asked.viewer->finish_handshake(f.identity.public_key, "s-1").ok());
    EXPECT_TRUE(f.delegate->wait_for("connected s-1"));
}

TEST(HostSilentPeers, OneAddressHoldsAFewPlacesAndItsNewestKeepThem) {
    SessionFixture f;
    auto asked = f.ask("s-1");
    SilentStrangers strangers(host_on_loopback(asked.info), asked.info.cert_sha256, 8, 8);
    ASSERT_TRUE(strangers.wait_open_at_most(4, 5s));
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(strangers.is_open(i), i >= 4) << "stranger " << i;
}

// The next stream the peer opened on `connection`, if it comes within `limit`.
// The stream is kept: dropping it would end it and free its slot.
std::optional<QuicStream> next_stream(const std::shared_ptr<QuicConnection>& connection,
                                      std::chrono::milliseconds limit) {
    auto accept =
        [](std::shared_ptr<QuicConnection> connection) -> asio::awaitable<std::optional<QuicStream>> {
        auto stream = co_await connection->accept_stream();
        if (!stream.ok()) co_return std::nullopt;
        co_return std::move(*stream);
    };
    auto came = Runtime::get().block_on_for(accept(connection), limit);
    if (!came || !came->ok()) return std::nullopt;
    return std::move(**came);
}

// The first connection `server` accepts.
std::shared_ptr<QuicConnection> first_accepted(QuicEndpoint& server) {
    auto accept = [](QuicEndpoint* server) -> asio::awaitable<std::shared_ptr<QuicConnection>> {
        auto accepted = co_await server->accept();
        co_return accepted.ok() ? *accepted : nullptr;
    };
    return must(Runtime::get().block_on(accept(&server)));
}

// The unread bytes the host's side of `connection` holds, once they have
// stopped growing.
std::uint64_t settled_unread(const std::shared_ptr<QuicConnection>& connection) {
    auto unread = [&connection] { return must(Runtime::get().block_on(connection->buffered())).unread; };
    std::uint64_t last = unread();
    for (;;) {
        std::this_thread::sleep_for(300ms);
        const std::uint64_t now = unread();
        if (now == last) return now;
        last = now;
    }
}

TEST(HostSilentPeers, BytesPushedBeforeAdmissionStayWithinTheHelloWindow) {
    const auto identity = must(proto::Identity::generate());
    auto transport = peer_transport();
    auto server = must(
        QuicEndpoint::bind({asio::ip::address_v4::loopback(), 0},
                           must(proto::server_config(identity, proto::alpn_bytes("ov-peer/1"), transport))));
    SilentStrangers stranger(server.local_endpoint(), identity.fingerprint(), 1, 1);
    auto accepted = first_accepted(server);
    ASSERT_TRUE(accepted);
    // 4 MiB on the first stream and on four more.
    stranger.push({.first_stream = 4 * mebibyte, .extra_streams = 4, .extra_bytes = 4 * mebibyte});

    const std::uint64_t held = settled_unread(accepted);
    EXPECT_GT(held, 0u);
    EXPECT_LE(held, *transport->unadmitted_receive_window);
    // Only the first stream was granted.
    const auto first = next_stream(accepted, 5s);
    EXPECT_TRUE(first);
    EXPECT_FALSE(next_stream(accepted, 300ms));

    // Admitted, the connection gets the full windows and streams.
    accepted->admit();
    EXPECT_GE(settled_unread(accepted), 4 * mebibyte);
    // The wait above takes the second stream; this one the third.
    EXPECT_TRUE(next_stream(accepted, 5s));
    EXPECT_TRUE(stranger.is_open(0));
}

}  // namespace
}  // namespace ov::client
