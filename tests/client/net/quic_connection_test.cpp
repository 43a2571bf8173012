/*
 * Exercises QUIC connections between two endpoints in one process: bulk data, stream ends,
 * datagram sizes, certificate pins, closes, timeouts and stream limits. A test typically connects
 * a client and a server, passes them to a coroutine, and waits in `run` for the value it gives
 * back. Many of these coroutines give an empty string for success and otherwise a text that says
 * what went wrong, so a failed comparison prints the reason. Where the path itself matters, the
 * client dials a relay instead of the server; the relay reports the sizes of the client's
 * datagrams or goes mute. Streams must be written to before the other side can accept them, and a
 * stream's slot comes back only after both directions have ended.
 */
#include "client/net/quic_endpoint.hpp"

#include <gnutls/x509.h>
#include <gtest/gtest.h>

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "client/lib/runtime.hpp"
#include "client/lib/time_limit.hpp"
#include "client/net/quic_stream.hpp"
#include "proto/tls/quic_tls_config.hpp"
#include "testing/netns/private_netns.hpp"
#include "tests/client/net/quic_fixture.hpp"
#include "tests/client/net/udp_relay.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;
using namespace ov::client::testing;

// Gives the error of a dial that is meant to fail. A dial that succeeds gives an error as well,
// with its own text, so the caller's check of the text fails and shows what happened.
Error failed_dial(QuicEndpoint& client, asio::ip::udp::endpoint target,
                  std::shared_ptr<const proto::ClientConfig> config) {
    // The lambda captures nothing and takes what it needs as parameters, because a coroutine
    // copies its parameters into its own frame, whereas captures stay in the lambda object. The
    // endpoint goes in as a pointer and must outlive the run.
    auto task =
        [](QuicEndpoint* client, asio::ip::udp::endpoint target,
           std::shared_ptr<const proto::ClientConfig> config) -> asio::awaitable<std::optional<Error>> {
        auto result = co_await client->connect(target, config, "orvane");
        if (result.ok()) co_return Error("the dial unexpectedly succeeded");
        co_return result.error();
    };
    // Both paths of the coroutine return an error, so the optional is never empty here.
    return *run(task(&client, target, std::move(config)));
}

// The echo, the writer and the reader have to run at the same time. If the client wrote all 64 MiB
// before anything was read, flow control could stop the writer for good.
TEST(QuicConnection, CarriesSixtyFourMiBByteExactBothWaysOnOneStream) {
    Peers peers;
    auto [client, server] = connect(peers, peers.server.local_endpoint(), peers.client_config());
    constexpr std::size_t total = 64u << 20;
    constexpr std::size_t chunk = 1u << 20;

    // The server echoes everything until the client finishes, then finishes.
    auto echo = [](ConnectionPtr server) -> asio::awaitable<std::string> {
        auto stream = must(co_await server->accept_stream());
        // `read_exact` gives false once the stream has ended, which stops the loop. A last piece
        // shorter than the buffer would not be echoed, so `total` must stay a multiple of `chunk`:
        // 64 MiB make 64 full buffers.
        std::vector<std::uint8_t> buffer(chunk);
        while (must(co_await stream.recv->read_exact(buffer))) must(co_await stream.send->write_all(buffer));
        must(co_await stream.send->finish());
        co_return "";
    };
    auto write = [](proto::SendStream* send) -> asio::awaitable<std::string> {
        for (std::size_t offset = 0; offset < total; offset += chunk) {
            // The reader builds the same bytes from the same offset, so neither side has to keep
            // the 64 MiB for the comparison.
            must(co_await send->write_all(pattern(offset, chunk)));
        }
        must(co_await send->finish());
        co_return "";
    };
    auto read_back = [](proto::RecvStream* recv) -> asio::awaitable<std::string> {
        std::vector<std::uint8_t> buffer(chunk);
        for (std::size_t offset = 0; offset < total; offset += chunk) {
            if (!must(co_await recv->read_exact(buffer)))
                co_return "stream ended at " + std::to_string(offset);
            if (buffer != pattern(offset, chunk))
                co_return "bytes differ in the chunk at " + std::to_string(offset);
        }
        // Reading one byte beyond the total must report the end of the stream. This catches
        // surplus bytes, and also an echo whose finish never becomes visible.
        std::uint8_t extra = 0;
        if (must(co_await recv->read_exact(std::span<std::uint8_t>(&extra, 1))))
            co_return "more bytes than were sent";
        co_return "";
    };
    auto exchange = [](ConnectionPtr client, ConnectionPtr server, decltype(echo) echo, decltype(write) write,
                       decltype(read_back) read_back) -> asio::awaitable<std::string> {
        // The stream stays in this coroutine's frame while the writer and the reader use raw
        // pointers to its halves, so it must not be moved into either of them.
        auto stream = must(co_await client->open_stream());
        // `&&` on awaitables runs all three together and resumes when all have finished; if one
        // throws, the others are cancelled. The three texts are joined afterwards, so the result
        // is empty only if each of them is.
        auto [echoed, written, verdict] =
            co_await (echo(server) && write(stream.send.get()) && read_back(stream.recv.get()));
        co_return echoed + written + verdict;
    };
    EXPECT_EQ(run(exchange(client, server, echo, write, read_back)), "");
}

// The client writes all 8 MiB, finishes and lets go of both halves before the server accepts the
// stream. Delivery must therefore not depend on the client's handles. The write must also complete
// with no reader on the server yet, so a much larger `total` could leave it waiting.
TEST(QuicConnection, DroppingTheReceiveHalfLeavesTheSendHalfWorking) {
    Peers peers;
    auto [client, server] = connect(peers, peers.server.local_endpoint(), peers.client_config());
    constexpr std::size_t total = 8u << 20;
    auto task = [](ConnectionPtr client, ConnectionPtr server) -> asio::awaitable<std::string> {
        auto stream = must(co_await client->open_stream());
        stream.recv.reset();  // this side only sends
        must(co_await stream.send->write_all(pattern(0, total)));
        must(co_await stream.send->finish());
        stream.send.reset();

        auto accepted = must(co_await server->accept_stream());
        // What the server sends is dropped unread, and must not hold it up.
        must(co_await accepted.send->write_all(pattern(0, 1u << 20)));
        std::vector<std::uint8_t> got(total);
        if (!must(co_await accepted.recv->read_exact(got))) co_return "the stream ended early";
        if (got != pattern(0, total)) co_return "bytes differ";
        std::uint8_t extra = 0;
        if (must(co_await accepted.recv->read_exact(std::span<std::uint8_t>(&extra, 1)))) co_return "no end";
        co_return "";
    };
    EXPECT_EQ(run(task(client, server)), "");
}

// A read waits for its whole buffer, but must still return when the stream
// ends short of it, also when the end comes well after the last bytes.
TEST(QuicConnection, AReadLongerThanTheStreamReturnsAtItsEnd) {
    // The reader asks for 1,048,576 bytes but only 300,000 are ever sent, so the buffer cannot
    // fill and the read can return properly only through the end of the stream.
    Peers peers;
    auto [client, server] = connect(peers, peers.server.local_endpoint(), peers.client_config());
    constexpr std::size_t sent = 300'000;
    auto read_more = [](ConnectionPtr server) -> asio::awaitable<Result<bool>> {
        auto accepted = must(co_await server->accept_stream());
        std::vector<std::uint8_t> buffer(1u << 20);
        co_return co_await accepted.recv->read_exact(buffer);
    };
    auto task = [](ConnectionPtr client, ConnectionPtr server,
                   decltype(read_more) read_more) -> asio::awaitable<std::optional<Result<bool>>> {
        auto stream = must(co_await client->open_stream());
        must(co_await stream.send->write_all(pattern(0, sent)));
        // An awaitable does not run until it is awaited, so the read has not started here. The
        // limit turns a read that hangs into an empty optional rather than a test that never ends.
        auto read = within_limit(5s, read_more(server));
        // The pause separates the end of the stream from its last bytes. Without it both could
        // arrive together, and a read already waiting for more data would not be tested.
        auto finish_later = [](proto::SendStream* send) -> asio::awaitable<void> {
            co_await sleep_for(100ms);
            must(co_await send->finish());
        };
        auto finishing = finish_later(stream.send.get());
        auto both = std::move(read) && std::move(finishing);
        // Read and delayed finish start together here. The finish gives no value, so the combined
        // result is just that of the read.
        co_return co_await std::move(both);
    };
    const auto result = run(task(client, server, read_more));
    // The result has three layers: an empty optional means the time ran out, an error means the
    // read failed, and the inner false means the stream ended before the buffer was full. Only the
    // last is wanted.
    ASSERT_TRUE(result.has_value()) << "the read never returned";
    ASSERT_TRUE(result->ok()) << result->error().text();
    EXPECT_FALSE(**result) << "the stream ended short of the buffer";
}

// The sizes of the datagrams a client sent through a relay while it wrote 8 MiB on one stream.
std::vector<std::size_t> client_datagram_sizes_for_bulk(Peers& peers, const UdpRelay& relay) {
    // The connection is made in here, through the relay, so that the sizes also cover the
    // handshake. They are in sending order, and callers rely on the first entries being handshake
    // datagrams.
    auto [client, server] = connect(peers, relay.address(), peers.client_config());
    constexpr std::size_t total = 8u << 20;
    auto task = [](ConnectionPtr client, ConnectionPtr server) -> asio::awaitable<std::string> {
        auto stream = must(co_await client->open_stream());
        must(co_await stream.send->write_all(pattern(0, total)));
        must(co_await stream.send->finish());
        auto accepted = must(co_await server->accept_stream());
        std::vector<std::uint8_t> got(total);
        if (!must(co_await accepted.recv->read_exact(got))) co_return "the stream ended early";
        co_return got == pattern(0, total) ? "" : "bytes differ";
    };
    // A failed transfer is recorded without stopping the function, so the caller still gets the
    // sizes and can check them.
    EXPECT_EQ(run(task(client, server)), "");
    return relay.client_datagram_sizes();
}

// Every QUIC path starts at 1200-byte datagrams; path MTU discovery must find
// the larger ones a normal link carries (up to 1452 bytes), and bulk data
// must then use them. The relay listens on an address of this machine that
// is not a loopback address, as a peer elsewhere would be reached.
TEST(QuicConnection, BulkDataGoesInDatagramsAsLargeAsThePathCarries) {
    OV_RUN_IN_PRIVATE_NETNS();
    ASSERT_TRUE(ov::testing::ip("link set lo up"));
    // The address has to exist before the relay is created on it below, and the loopback device
    // has to be up to carry the traffic.
    ASSERT_TRUE(ov::testing::ip("addr add 10.77.0.1/32 dev lo"));
    Peers peers;
    UdpRelay relay(peers.server.local_endpoint(), asio::ip::make_address_v4("10.77.0.1"));
    const auto sizes = client_datagram_sizes_for_bulk(peers, relay);
    const auto large =
        std::count_if(sizes.begin(), sizes.end(), [](std::size_t size) { return size > 1400; });
    // Counts only datagrams of exactly the starting size; small ones of other sizes, such as bare
    // acknowledgements, fall outside all three counts.
    const auto minimum = std::count(sizes.begin(), sizes.end(), std::size_t{1200});
    const auto oversized =
        std::count_if(sizes.begin(), sizes.end(), [](std::size_t size) { return size > 1452; });
    // 8 MiB is some 5800 large datagrams; only the first few may be small.
    EXPECT_GT(large, 5000) << minimum << " datagrams of 1200 bytes";
    // 200 datagrams of 1200 bytes are 240,000 bytes, under 3% of the 8 MiB, so discovery has to
    // succeed early in the transfer and not merely at some point.
    EXPECT_LT(minimum, 200);
    EXPECT_EQ(oversized, 0);
}

// A peer on this machine is reached through the loopback device, which
// carries 64 KiB datagrams. The client's handshake datagrams, which it pads
// to their full size, still keep to the size every path carries.
TEST(QuicConnection, LoopbackPathCarriesBulkDataInSixtyFourKiBDatagrams) {
    Peers peers;
    UdpRelay relay(peers.server.local_endpoint());
    const auto sizes = client_datagram_sizes_for_bulk(peers, relay);
    // Stops the test before the two indexed reads below if the relay saw fewer than two datagrams.
    ASSERT_GE(sizes.size(), 2u);
    EXPECT_LE(sizes[0], 1452u) << "the Initial datagram";
    EXPECT_LE(sizes[1], 1452u) << "the datagram with the client's Finished";
    const auto large =
        std::count_if(sizes.begin(), sizes.end(), [](std::size_t size) { return size > 60000; });
    // 8 MiB fill some 130 such datagrams.
    EXPECT_GT(large, 100);
}

TEST(QuicConnection, PinDifferingInOneByteFailsTheHandshake) {
    Peers peers;
    proto::Fingerprint wrong = peers.identity.fingerprint();
    // Flipping a bit makes the byte differ whatever its value was, which assigning a constant
    // would not guarantee for a freshly made fingerprint.
    wrong[17] ^= 0x01;
    auto config = must(proto::client_config(wrong, proto::alpn_bytes(peer_alpn)));

    const Error error = failed_dial(peers.client, peers.server.local_endpoint(), config);
    EXPECT_TRUE(error.mentions("certificate fingerprint mismatch")) << error.text();
    // `rfind` with position 0 tests whether the message starts with this text. The port after the
    // colon is left out of the comparison.
    EXPECT_EQ(error.message().rfind("could not connect to 127.0.0.1:", 0), 0u) << error.text();
}

TEST(QuicConnection, OfferingAnotherApplicationProtocolFailsTheHandshake) {
    Peers peers;
    const Error error =
        failed_dial(peers.client, peers.server.local_endpoint(), peers.client_config("ov-signal/1"));
    // The server answers with no_application_protocol.
    EXPECT_NE(error.text().find("TLS alert 120"), std::string::npos) << error.text();
}

// A certificate for another name whose validity ended long ago.
proto::Identity stale_identity_for_another_name() {
    gnutls_x509_privkey_t key = nullptr;
    gnutls_x509_crt_t crt = nullptr;
    gnutls_x509_privkey_init(&key);
    gnutls_x509_crt_init(&crt);
    gnutls_x509_privkey_generate2(key, GNUTLS_PK_ECDSA, GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0,
                                  nullptr, 0);
    const std::string name = "elsewhere.example";
    const unsigned char serial[] = {0x01};
    gnutls_x509_crt_set_version(crt, 3);
    // Key, serial, name and dates must all be set before the signing below, because the signature
    // covers them. The certificate is its own issuer, so no authority vouches for it.
    gnutls_x509_crt_set_key(crt, key);
    gnutls_x509_crt_set_serial(crt, serial, sizeof serial);
    gnutls_x509_crt_set_subject_alt_name(crt, GNUTLS_SAN_DNSNAME, name.data(), name.size(), GNUTLS_FSAN_SET);
    gnutls_x509_crt_set_activation_time(crt, 978307200);   // 2001-01-01
    gnutls_x509_crt_set_expiration_time(crt, 1009843200);  // 2002-01-01
    gnutls_x509_crt_sign2(crt, crt, key, GNUTLS_DIG_SHA256, 0);
    gnutls_datum_t cert_der{}, key_der{};
    gnutls_x509_crt_export2(crt, GNUTLS_X509_FMT_DER, &cert_der);
    gnutls_x509_privkey_export2_pkcs8(key, GNUTLS_X509_FMT_DER, nullptr, GNUTLS_PKCS_PLAIN, &key_der);
    // The key comes first and the certificate second, both in DER form, and the key is not
    // encrypted. GnuTLS allocated both buffers, so they are released with `gnutls_free`, and only
    // after the identity has been built from them.
    auto identity = proto::Identity::from_parts({key_der.data, key_der.data + key_der.size},
                                                {cert_der.data, cert_der.data + cert_der.size});
    gnutls_free(cert_der.data);
    gnutls_free(key_der.data);
    gnutls_x509_crt_deinit(crt);
    gnutls_x509_privkey_deinit(key);
    return identity;
}

TEST(QuicConnection, PinnedCertificateIsAcceptedWhateverItsNameAndDates) {
    // The server is bound by hand because it has to show this particular certificate, and the
    // client pins the fingerprint of that same certificate. The pin is then the one thing about it
    // that matches.
    const auto stale = stale_identity_for_another_name();
    auto server = must(
        QuicEndpoint::bind(loopback_any, must(proto::server_config(stale, proto::alpn_bytes(peer_alpn)))));
    auto client = must(QuicEndpoint::bind(loopback_any));
    auto config = must(proto::client_config(stale.fingerprint(), proto::alpn_bytes(peer_alpn)));

    auto task = [](QuicEndpoint* client, QuicEndpoint* server,
                   std::shared_ptr<const proto::ClientConfig> config) -> asio::awaitable<bool> {
        // The name the client asks for matches nothing in the certificate.
        must(co_await client->connect(server->local_endpoint(), config, "some-other-host"));
        must(co_await server->accept());
        co_return true;
    };
    EXPECT_TRUE(run(task(&client, &server, config)));
}

TEST(QuicConnection, ApplicationCloseCodeAndReasonReachThePeer) {
    Peers peers;
    auto [client, server] = connect(peers, peers.server.local_endpoint(), peers.client_config());
    auto task = [](ConnectionPtr client,
                   ConnectionPtr server) -> asio::awaitable<std::pair<std::string, std::string>> {
        // A read pending on the client when the close arrives fails with it too.
        auto stream = must(co_await client->open_stream());
        // Opening a QUIC stream sends nothing by itself; the peer learns of it from the first
        // data. Without this byte the server's `accept_stream` would have nothing to accept.
        must(co_await stream.send->write_all(std::vector<std::uint8_t>(1, 1)));
        auto accepted = must(co_await server->accept_stream());
        server->close(7, "host stopped");
        std::uint8_t byte = 0;
        // The server wrote nothing on this stream and did not finish it, so this read can end only
        // through the close of the connection.
        auto read = co_await stream.recv->read_exact(std::span<std::uint8_t>(&byte, 1));
        const Error why = co_await client->closed();
        std::string read_text = read.ok() ? std::string("read succeeded") : read.error().text();
        co_return std::pair{read_text, why.text()};
    };
    const auto [read_error, closed] = run(task(client, server));
    EXPECT_EQ(closed, "closed by peer (code 7): host stopped");
    EXPECT_EQ(read_error, "closed by peer (code 7): host stopped");
    EXPECT_EQ(end_text(server), "closed locally (code 7): host stopped");
    // Only the side that was closed has a peer's close to tell.
    const auto told = run(client->peer_close());
    ASSERT_TRUE(told);
    EXPECT_EQ(told->code, 7u);
    EXPECT_EQ(told->reason, "host stopped");
    EXPECT_FALSE(run(server->peer_close()));
}

// Gives a value where `wait_idle` gives none, so that a wait which finished can be told from one
// that was cut off by its time limit.
asio::awaitable<bool> until_idle(QuicEndpoint* endpoint) {
    co_await endpoint->wait_idle();
    co_return true;
}

TEST(QuicEndpoint, IsIdleOnlyOnceItsConnectionsHaveEnded) {
    Peers peers;
    auto [client, server] = connect(peers, peers.server.local_endpoint(), peers.client_config());
    auto task = [](QuicEndpoint* endpoint, ConnectionPtr client) -> asio::awaitable<std::vector<bool>> {
        auto first_wait = until_idle(endpoint);
        auto while_open = co_await within_limit(200ms, std::move(first_wait));
        client->close(0, "done");
        // An awaitable can be awaited only once, so the second wait needs a new one.
        auto second_wait = until_idle(endpoint);
        auto once_closed = co_await within_limit(5s, std::move(second_wait));
        co_return std::vector<bool>{while_open.has_value(), once_closed.has_value()};
    };
    EXPECT_EQ(run(task(&peers.client, client)), (std::vector<bool>{false, true}));
    EXPECT_EQ(end_text(server), "closed by peer (code 0): done");

    // An endpoint that never had a connection counts as idle at once. This wait has no time limit
    // of its own.
    QuicEndpoint unused = must(QuicEndpoint::bind(loopback_any));
    EXPECT_TRUE(run(until_idle(&unused)));
}

TEST(QuicConnection, IdleConnectionSurvivesOnKeepAliveAndSilentPeerTimesOut) {
    // The same mechanism as 4 s / 20 s, shortened so the suite stays quick,
    // but not so far that a busy machine's stall of the engine outlasts it.
    auto transport = std::make_shared<proto::TransportConfig>();
    // Ten keep-alive intervals fit into one idle timeout, so a few late or lost packets do not end
    // the connection.
    transport->keep_alive_interval = 200ms;
    transport->idle_timeout = 2s;
    Peers peers(transport);
    testing::UdpRelay relay(peers.server.local_endpoint());
    auto [client, server] = connect(peers, relay.address(), peers.client_config());

    // Two idle timeouts without application traffic: keep-alives hold it up.
    run([]() -> asio::awaitable<bool> {
        co_await sleep_for(4s);
        co_return true;
    }());
    EXPECT_EQ(ping(client, server, "still there?"), "still there?");

    relay.mute();
    const auto muted_at = std::chrono::steady_clock::now();
    const std::string why = end_text(client);
    const auto waited = std::chrono::steady_clock::now() - muted_at;
    EXPECT_EQ(why, "connection timed out: no packet from the peer for 2000 ms");
    // The timeout counts from the last packet received, which may have come up to one keep-alive
    // interval before the relay went mute. The wait seen from here can thus be as short as 2 s -
    // 200 ms = 1.8 s. The upper bound of 6 s leaves room for a busy machine.
    EXPECT_GE(waited, transport->idle_timeout - transport->keep_alive_interval);
    EXPECT_LT(waited, 3 * transport->idle_timeout);
}

TEST(QuicConnection, SeventeenthStreamOpensOnlyAfterOneOfSixteenEnded) {
    Peers peers;
    auto [client, server] = connect(peers, peers.server.local_endpoint(), peers.client_config());
    auto task = [](ConnectionPtr client, ConnectionPtr server) -> asio::awaitable<std::string> {
        std::vector<QuicStream> open;
        for (int i = 0; i < 16; ++i) {
            open.push_back(must(co_await client->open_stream()));
            must(co_await open.back().send->write_all(
                std::vector<std::uint8_t>(1, static_cast<std::uint8_t>(i))));
        }
        // The 17th is asked for in the background and must wait.
        struct Slot {
            std::optional<Result<QuicStream>> result;
            std::atomic<bool> ready{false};
        };
        // The slot is shared between this coroutine and the spawned one, so it stays valid for the
        // spawned one even if this one returns early with a failure.
        auto seventeenth = std::make_shared<Slot>();
        Runtime::get().spawn("open 17th stream",
                             [](ConnectionPtr client, std::shared_ptr<Slot> slot) -> asio::awaitable<void> {
                                 auto opened = co_await client->open_stream();
                                 slot->result.emplace(std::move(opened));
                                 // Set after the result is stored. The flag is atomic and the
                                 // other side looks at the result only once it is true, so it
                                 // never reads a half-written result.
                                 slot->ready = true;
                             }(client, seventeenth));
        co_await sleep_for(300ms);
        if (seventeenth->ready) co_return "a 17th stream opened while 16 were open";

        // End one stream both ways; its slot comes back to the client.
        auto first = must(co_await server->accept_stream());
        // The stream ends only when both sides have finished and both have read to the end. The
        // server reads the one byte sent earlier and then the end; the client, which was sent
        // nothing, reads the end straight away.
        must(co_await first.send->finish());
        must(co_await open.front().send->finish());
        std::uint8_t byte = 0;
        must(co_await first.recv->read_exact(std::span<std::uint8_t>(&byte, 1)));
        if (must(co_await first.recv->read_exact(std::span<std::uint8_t>(&byte, 1))))
            co_return "unexpected byte";
        if (must(co_await open.front().recv->read_exact(std::span<std::uint8_t>(&byte, 1))))
            co_return "unexpected byte";

        // Polls for at most 300 x 10 ms = 3 s, since the returned slot first has to be announced
        // to the client.
        for (int waited = 0; waited < 300 && !seventeenth->ready; ++waited) co_await sleep_for(10ms);
        if (!seventeenth->ready) co_return "the 17th stream never opened";
        if (!seventeenth->result->ok()) co_return seventeenth->result->error().text();
        co_return "";
    };
    EXPECT_EQ(run(task(client, server)), "");
}

TEST(QuicConnection, AStreamThePeerDoesNotGrantInTimeFailsAndTheConnectionCarriesOn) {
    // Static, so the coroutine lambda below can use it without a capture.
    static const std::string not_granted = "the peer granted no stream in time: waited 300 ms";
    // A copy of the usual settings, so that the stream limit is the only difference.
    auto transport = std::make_shared<proto::TransportConfig>(*proto::transport_config());
    transport->max_concurrent_bidi_streams = 1;
    Peers peers(transport);
    auto [client, server] = connect(peers);
    auto task = [](ConnectionPtr client, ConnectionPtr server) -> asio::awaitable<std::string> {
        auto only = must(co_await client->open_stream());
        must(co_await only.send->write_all(std::vector<std::uint8_t>(1, 1)));
        const auto asked = std::chrono::steady_clock::now();
        auto refused = co_await client->open_stream(300ms);
        if (refused.ok()) co_return "a second stream opened while one was open";
        // Checks that the opening really waited; an immediate refusal with the same text would
        // otherwise pass.
        if (std::chrono::steady_clock::now() - asked < 300ms) co_return "given up before its limit";
        if (refused.error().text() != not_granted) co_return refused.error().text();

        // End the one stream both ways; its slot comes back, and a stream
        // asked for then opens.
        auto first = must(co_await server->accept_stream());
        must(co_await first.send->finish());
        must(co_await only.send->finish());
        std::uint8_t byte = 0;
        must(co_await first.recv->read_exact(std::span<std::uint8_t>(&byte, 1)));
        if (must(co_await first.recv->read_exact(std::span<std::uint8_t>(&byte, 1))))
            co_return "unexpected byte";
        if (must(co_await only.recv->read_exact(std::span<std::uint8_t>(&byte, 1))))
            co_return "unexpected byte";
        // The opening that was given up must no longer be in line: with a limit of one stream it
        // would take the returned slot, and this one would run into its 10 s.
        auto next = co_await client->open_stream(10s);
        if (!next.ok()) co_return next.error().text();
        co_return "";
    };
    // Bounded from outside as well, so an opening that ignores its own limit shows up as a failure
    // after 30 s instead of blocking the suite.
    auto outcome = Runtime::get().block_on_for(task(client, server), 30s);
    ASSERT_TRUE(outcome.has_value()) << "the opening is not back";
    EXPECT_EQ(must(std::move(*outcome)), "");
}

}  // namespace
}  // namespace ov::client
