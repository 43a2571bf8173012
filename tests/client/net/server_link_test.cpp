/*
 * Checks which local addresses a client advertises, which of a server's resolved addresses it
 * picks, and how a connection to the server is made, ended or refused. The address tests feed
 * plain lists to the choosing functions and compare the results, order included. The connection
 * tests start a server in the same process. Those that must fail go through `dial`, which binds a
 * fresh endpoint and turns a hang into an error of its own; those that must succeed exchange
 * messages through a raw client. Failures are told apart by error text: `message()` gives the
 * outermost message alone, `text()` the causes behind it as well.
 */
#include "client/net/server_link.hpp"

#include <gtest/gtest.h>

#include <asio/ip/udp.hpp>

#include "client/lib/runtime.hpp"
#include "proto/base/log.hpp"
#include "tests/testing/signal_server/signal_harness.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using testing::signal::must;
using testing::signal::within;
namespace to_server = proto::to_server;
namespace to_client = proto::to_client;

// Takes IPv4 and IPv6 text alike, which the mixed lists for `choose_server_address` need.
// Malformed text throws from `make_address`, so a typo in a table fails the test instead of
// yielding an empty address.
asio::ip::udp::endpoint at(const char* address, std::uint16_t port) {
    return {asio::ip::make_address(address), port};
}

// Every address gets the prefix 24, so these tables say nothing about how other prefix lengths are
// treated. An empty list gives an interface that has a name but no IPv4 address.
NetInterface interface(std::string name, std::vector<const char*> addresses) {
    NetInterface entry;
    entry.name = std::move(name);
    for (const char* text : addresses) {
        entry.ipv4.push_back({.address = asio::ip::make_address_v4(text).to_uint(), .prefix = 24});
    }
    return entry;
}

TEST(LocalAddrs, AdvertisesRoutableAddressesFirstAndLoopbackLast) {
    struct Case {
        const char* name;
        std::vector<NetInterface> interfaces;
        std::vector<proto::SocketAddr> expected;
    };
    const Case cases[] = {
        {"link-local skipped, loopback last",
         {interface("en0", {"192.168.1.20"}), interface("en1", {"169.254.7.7"}),
          interface("lo0", {"127.0.0.1"})},
         {at("192.168.1.20", 50000), at("127.0.0.1", 50000)}},
        {"loopback listed first still comes last",
         {interface("lo", {"127.0.0.1"}), interface("eth0", {"10.0.0.5", "10.0.1.5"})},
         {at("10.0.0.5", 50000), at("10.0.1.5", 50000), at("127.0.0.1", 50000)}},
        {"no loopback address: 127.0.0.1 added",
         {interface("eth0", {"172.16.0.9"})},
         {at("172.16.0.9", 50000), at("127.0.0.1", 50000)}},
        {"no IPv4 address at all", {interface("eth0", {})}, {at("127.0.0.1", 50000)}},
        {"no interfaces", {}, {at("127.0.0.1", 50000)}},
        {"several loopback addresses in interface order, none added",
         {interface("lo", {"127.0.0.2", "127.0.0.1"}), interface("eth0", {"169.254.1.1"})},
         {at("127.0.0.2", 50000), at("127.0.0.1", 50000)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(advertised_addrs(c.interfaces, 50000), c.expected);
    }
}

TEST(LocalAddrs, AdvertisesNoMoreThanAServerAndAPeerTakeKeepingALoopbackAddress) {
    NetInterface many = interface("br", {});
    for (std::uint32_t i = 0; i < 100; ++i)
        many.ipv4.push_back({.address = 0x0A000001 + (i << 8), .prefix = 24});
    const std::vector<proto::SocketAddr> advertised =
        advertised_addrs(std::vector{many, interface("lo", {"127.0.0.1"})}, 50000);
    ASSERT_EQ(advertised.size(), proto::max_addresses);
    EXPECT_EQ(advertised.front(), at("10.0.0.1", 50000));
    EXPECT_EQ(advertised[proto::max_addresses - 2], at("10.0.62.1", 50000));
    EXPECT_EQ(advertised.back(), at("127.0.0.1", 50000));
}

TEST(LocalAddrs, ReadsThisMachinesInterfaces) {
    OV_SIGNAL_TEST_ISOLATED();
    // In a private namespace only loopback exists; on the machine itself at
    // least loopback does. Either way the list ends with loopback.
    const auto addrs = local_addrs(4242);
    ASSERT_FALSE(addrs.empty());
    EXPECT_TRUE(addrs.back().address().is_loopback());
    for (const auto& addr : addrs) {
        EXPECT_TRUE(addr.address().is_v4());
        EXPECT_EQ(addr.port(), 4242);
    }
}

TEST(ServerLink, ChoosesTheFirstIpv4AddressElseTheFirstOne) {
    struct Case {
        const char* name;
        std::vector<asio::ip::udp::endpoint> resolved;
        std::optional<asio::ip::udp::endpoint> chosen;
    };
    // Resolver order decides between addresses of one family, and IPv4 wins over an earlier IPv6
    // address. An empty list gives no address rather than an error.
    const Case cases[] = {
        {"IPv6 then IPv4", {at("2001:db8::1", 443), at("192.0.2.1", 443)}, at("192.0.2.1", 443)},
        {"two IPv4", {at("192.0.2.1", 443), at("192.0.2.2", 443)}, at("192.0.2.1", 443)},
        {"IPv6 only", {at("2001:db8::1", 443), at("2001:db8::2", 443)}, at("2001:db8::1", 443)},
        {"nothing", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(choose_server_address(c.resolved), c.chosen);
    }
}

// connect_server from a fresh loopback endpoint, waiting at most `limit`;
// for dials that must fail (the endpoint goes when this returns).
Result<ServerLink> dial(const ServerInfo& server, std::chrono::milliseconds limit = 5s,
                        std::chrono::milliseconds stream_limit = server_stream_limit) {
    // Port 0 lets the system pick a free port, so dials never collide with each other or with the
    // server under test.
    auto endpoint =
        std::make_shared<QuicEndpoint>(must(QuicEndpoint::bind({asio::ip::address_v4::loopback(), 0})));
    // The lambda captures nothing and takes its arguments by value, so the coroutine's own frame
    // keeps the endpoint and the server info alive across suspensions.
    auto task = [](std::shared_ptr<QuicEndpoint> endpoint, ServerInfo server,
                   std::chrono::milliseconds stream_limit) -> asio::awaitable<Result<ServerLink>> {
        co_return co_await connect_server(*endpoint, server, stream_limit);
    };
    auto link = within(task(endpoint, server, stream_limit), limit);
    // The text differs from every error the tests expect, so a hang can't pass for the refusal a
    // test is looking for.
    if (!link) return Error("connect_server did not finish in time");
    return std::move(*link);
}

TEST(ServerLink, ReachesTheServerByNameAndCarriesMessagesBothWays) {
    OV_SIGNAL_TEST_ISOLATED();
    testing::signal::ServerFixture fixture;
    ServerInfo server = fixture.server->server_info();
    server.host = "localhost";  // named in the hosts file; the server listens on 127.0.0.1

    testing::signal::RawClient host(server);
    host.send(to_server::Register{4, fixture.device_token("123456789"), {}});
    const auto registered = host.next_as<to_client::Registered>();
    EXPECT_EQ(registered.remote_id, "123456789");
    // Over loopback nothing rewrites addresses, so the address the server observed must equal the
    // client's own endpoint, port included.
    EXPECT_EQ(registered.observed_addr, host.local_endpoint());
}

TEST(ServerLink, DroppingEverySenderFinishesTheStream) {
    OV_SIGNAL_TEST_ISOLATED();
    testing::signal::ServerFixture fixture;
    testing::signal::RawClient host(fixture.server->server_info());
    auto clone = host.sender();
    host.send(to_server::Register{4, fixture.device_token("123456789"), {}});
    ASSERT_NO_THROW(host.next_as<to_client::Registered>());
    host.send(to_server::Ready{});

    // Both the client's sender and its copy have to go, since either one left alive would keep the
    // stream open and the wait below would see no end.
    host.sender().reset();
    clone.reset();
    // The server saw the end of the link stream after Ready, and finished its own side in turn.
    EXPECT_FALSE(host.next().has_value());
    const auto all = fixture.server->received().all();
    ASSERT_FALSE(all.empty());
    EXPECT_TRUE(std::holds_alternative<to_server::Ready>(all.back().message));
}

TEST(ServerLink, AServerWithAnotherCertificateIsRefused) {
    OV_SIGNAL_TEST_ISOLATED();
    testing::signal::ServerFixture fixture;
    ServerInfo server = fixture.server->server_info();
    auto wrong = fixture.server->fingerprint();
    // Flipping one bit keeps the fingerprint at 32 valid bytes, so it parses and the refusal comes
    // from comparing it with the server's certificate.
    wrong[0] ^= 0x80;
    server.cert_sha256 = proto::to_hex(wrong);

    auto link = dial(server);
    ASSERT_FALSE(link.ok());
    EXPECT_EQ(link.error().message(), "no se pudo conectar con el servidor de Orvane");
    EXPECT_TRUE(link.error().mentions("certificate fingerprint mismatch")) << link.error().text();
}

TEST(ServerLink, AServerSpeakingAnotherProtocolIsRefused) {
    OV_SIGNAL_TEST_ISOLATED();
    const auto identity = must(proto::Identity::generate());
    // The dial below pins this server's real fingerprint, which leaves the protocol name as the
    // only mismatch that can cause the refusal.
    QuicEndpoint peer_server =
        must(QuicEndpoint::bind({asio::ip::address_v4::loopback(), 0},
                                must(proto::server_config(identity, proto::alpn_bytes("ov-peer/1")))));
    const auto local = peer_server.local_endpoint();

    auto link = dial({local.address().to_string(), local.port(), proto::to_hex(identity.fingerprint())});
    ASSERT_FALSE(link.ok());
    EXPECT_EQ(link.error().message(), "no se pudo conectar con el servidor de Orvane") << link.error().text();
}

TEST(ServerLink, AServerThatGrantsNoStreamCannotBeConnectedWithOnceTheLimitPasses) {
    OV_SIGNAL_TEST_ISOLATED();
    testing::signal::ServerFixture fixture(testing::signal::transport_granting(0));
    const log::Capture captured;
    // The 20 s cap is far above the 500 ms stream limit, so it is the stream limit that ends the
    // attempt. The capture is created beforehand to catch the warning logged on the way.
    auto link = dial(fixture.server->server_info(), 20s, 500ms);
    ASSERT_FALSE(link.ok());
    EXPECT_EQ(link.error().text(), "no se pudo conectar con el servidor de Orvane: el servidor no respondió");
    EXPECT_TRUE(captured.contains(log::Level::warn, "server stream not granted", {"waited 500 ms"}));
}

TEST(ServerLink, AMalformedFingerprintFailsBeforeAnyLookupOrPacket) {
    OV_SIGNAL_TEST_ISOLATED();
    // A bare UDP socket stands where the server would be: it must hear nothing.
    asio::io_context io;
    asio::ip::udp::socket listener(io, {asio::ip::address_v4::loopback(), 0});
    // Without this the receive at the end would block forever in the passing case, where no
    // datagram arrives.
    listener.non_blocking(true);
    const auto port = listener.local_endpoint().port();

    struct Case {
        const char* name;
        std::string host;
        std::string fingerprint;
        const char* error;
    };
    // Two hex digits make a byte: 63 digits can't be decoded, 62 make 31 bytes and 66 make 33. The
    // last case pairs a bad length with a name that can't resolve, so getting the fingerprint
    // error shows that the lookup had not come first.
    const Case cases[] = {
        {"odd digit count, reachable address", "127.0.0.1", std::string(63, 'a'), "fingerprint is not hex"},
        {"31 bytes, reachable address", "127.0.0.1", std::string(62, 'a'),
         "fingerprint must be 32 bytes (SHA-256)"},
        {"33 bytes, name that cannot resolve", "no-such-server.invalid", std::string(66, 'a'),
         "fingerprint must be 32 bytes (SHA-256)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto link = dial({c.host, port, c.fingerprint});
        ASSERT_FALSE(link.ok());
        EXPECT_EQ(link.error().message(), c.error) << link.error().text();
    }
    std::array<std::uint8_t, 2048> datagram{};
    std::error_code nothing;
    // One read after all the dials is enough, because a datagram sent by any of them would still
    // be queued on the socket. Zero bytes with `would_block` means the queue is empty.
    EXPECT_EQ(listener.receive(asio::buffer(datagram), 0, nothing), 0u);
    EXPECT_EQ(nothing, asio::error::would_block);
}

TEST(ServerLink, AHostNameThatDoesNotResolveNamesItself) {
    // Resolving an unknown name may ask a name server; only a private
    // namespace keeps that query on this machine.
    if (!testing::signal::private_netns_allowed()) GTEST_SKIP() << "needs a private network namespace";
    OV_SIGNAL_TEST_ISOLATED();
    // 64 digits form a well-formed 32-byte fingerprint, so the attempt gets past that check and
    // fails at the lookup. The limit is raised to 30 s because a resolver may take longer than the
    // default 5 s to give up.
    auto link = dial({"no-such-server.invalid", 9, std::string(64, 'a')}, 30s);
    ASSERT_FALSE(link.ok());
    EXPECT_EQ(link.error().message(), "resolve no-such-server.invalid") << link.error().text();
}

}  // namespace
}  // namespace ov::client
