// Strangers on the network sending forged Initials: the endpoint's memory
// stays bounded, unproven addresses are asked to retry, and real clients
// still get through.
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include <chrono>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/peers/half_open_handshakes.hpp"
#include "tests/client/net/quic_fixture.hpp"
#include "tests/support/resident_memory.hpp"

namespace ov::client::testing {
namespace {

constexpr std::size_t initial_datagram_bytes = 1200;

// A client Initial that parses but whose protection nobody can remove: what
// a stranger can send by the thousand without doing any work.
std::vector<std::uint8_t> forged_initial() {
    static std::mt19937 random(20261214);
    std::vector<std::uint8_t> datagram(initial_datagram_bytes);
    for (auto& b : datagram) b = static_cast<std::uint8_t>(random());
    std::size_t at = 0;
    datagram[at++] = 0xC3;  // long header, Initial, 4-byte packet number
    for (std::uint8_t b : {0x00, 0x00, 0x00, 0x01}) datagram[at++] = b;
    datagram[at] = 18;  // destination ID
    at += 1 + 18;
    datagram[at] = 18;  // source ID
    at += 1 + 18;
    datagram[at++] = 0x00;  // no token
    const std::size_t length = datagram.size() - at - 2;
    datagram[at++] = static_cast<std::uint8_t>(0x40 | (length >> 8));
    datagram[at++] = static_cast<std::uint8_t>(length & 0xFF);
    return datagram;
}

// Bytes waiting in the receive queue of the IPv4 UDP socket bound to `port`,
// or nothing when one reading of the table does not list it.
std::optional<std::size_t> listed_receive_queue_bytes(unsigned short port) {
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line);  // header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        if (std::stoul(local.substr(local.find(':') + 1), nullptr, 16) != port) continue;
        return std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16);
    }
    return std::nullopt;
}

// The kernel reads its socket table out in pieces, and a socket can be
// skipped while other programs open and close theirs in between: a socket
// is taken as gone only when many readings in a row miss it.
std::size_t receive_queue_bytes(unsigned short port) {
    constexpr int readings = 100;
    for (int i = 0; i < readings; ++i) {
        if (const auto bytes = listed_receive_queue_bytes(port)) return *bytes;
    }
    ADD_FAILURE() << "no UDP socket on port " << port;
    return 0;
}

// Sockets on distinct loopback addresses, each a stranger of its own.
class Strangers {
public:
    explicit Strangers(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const auto address = asio::ip::make_address_v4("127.0.7." + std::to_string(i + 1));
            sockets_.emplace_back(io_, asio::ip::udp::endpoint(address, 0));
        }
    }

    // Sends `total` forged Initials round the strangers, letting the target
    // take each burst before the next so that the kernel drops none.
    void flood(const asio::ip::udp::endpoint& target, std::size_t total) {
        constexpr std::size_t burst = 64;
        for (std::size_t sent = 0; sent < total;) {
            for (std::size_t i = 0; i < burst && sent < total; ++i, ++sent) {
                sockets_[sent % sockets_.size()].send_to(asio::buffer(forged_initial()), target);
            }
            while (receive_queue_bytes(target.port()) > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    asio::ip::udp::socket& socket(std::size_t i) { return sockets_[i]; }

private:
    asio::io_context io_;
    std::vector<asio::ip::udp::socket> sockets_;
};

// Whether the next datagram `socket` receives within a second is a Retry.
bool receives_retry(asio::ip::udp::socket& socket) {
    const timeval wait{1, 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::array<std::uint8_t, 1500> buffer{};
    const ssize_t n = recv(socket.native_handle(), buffer.data(), buffer.size(), 0);
    return n > 0 && (buffer[0] & 0xF0) == 0xF0;
}

TEST(HandshakeFlood, TwentyThousandForgedInitialsCostUnder32MiB) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory resident in its quarantine";
#endif
    Peers peers;
    const auto target = peers.server.local_endpoint();
    Strangers strangers(64);
    connect(peers);  // the endpoint's own first costs are paid before measuring
    const std::size_t before = ov::testing::resident_bytes();

    strangers.flood(target, 20'000);
    const std::size_t after = ov::testing::resident_bytes();
    const std::size_t growth = after > before ? after - before : 0;
    RecordProperty("resident_growth_bytes", std::to_string(growth));
    EXPECT_LT(growth, std::size_t{32} << 20);

    // A real client still gets through, proving its address with a Retry.
    QuicEndpoint client = must(QuicEndpoint::bind(loopback_any));
    auto [dialled, accepted] = connect(client, peers.server, target, peers.client_config());
    EXPECT_EQ(ping(dialled, accepted, "hola"), "hola");
}

TEST(HandshakeFlood, PastTheThresholdAForgedInitialOnlyGetsARetry) {
    Peers peers;
    const auto target = peers.server.local_endpoint();
    Strangers strangers(3);
    // Sixteen handshakes that will never finish, from two addresses.
    for (int i = 0; i < 16; ++i) {
        strangers.socket(static_cast<std::size_t>(i % 2)).send_to(asio::buffer(forged_initial()), target);
    }
    strangers.socket(2).send_to(asio::buffer(forged_initial()), target);
    EXPECT_TRUE(receives_retry(strangers.socket(2)));

    auto [dialled, accepted] = connect(peers);
    EXPECT_EQ(ping(dialled, accepted, "hola"), "hola");
}

TEST(HandshakeFlood, AHandshakeThatMakesNoProgressEndsWellBeforeTheHandshakeTimeout) {
    using namespace std::chrono_literals;
    Peers peers;
    {
        // Gone silent once the server holds its handshake.
        ov::testing::HalfOpenHandshakes half_open(peers.server.local_endpoint(), peer_alpn, 1, 1);
    }
    // Left alone, the library would hold it for its 10 s handshake timeout.
    const auto idle = Runtime::get().block_on_for(peers.server.wait_idle(), 6s);
    EXPECT_TRUE(idle && idle->ok()) << "the server still holds the handshake";
}

TEST(HandshakeFlood, AHandshakeWhoseClientKeepsSendingIsKeptWhileFewHandshakesAreOpen) {
    using namespace std::chrono_literals;
    Peers peers;
    ov::testing::HalfOpenHandshakes half_open(peers.server.local_endpoint(), peer_alpn, 1, 1);
    // Well past the 3 s a handshake may go without progress, never 3 s without a word.
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < until) {
        half_open.replay();
        std::this_thread::sleep_for(250ms);
    }
    EXPECT_EQ(half_open.handshakes_held(), 1u) << "the server gave the handshake up and took it anew";
}

}  // namespace
}  // namespace ov::client::testing
