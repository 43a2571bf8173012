// Handshakes across a path that loses 30 % of its datagrams each way, 50 ms
// each way: no client may count itself connected to a server that has given
// its handshake up. Such a client talks to nobody until its idle timeout
// instead of trying another path.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/lib/runtime.hpp"
#include "client/net/quic_endpoint.hpp"
#include "testing/must.hpp"
#include "tests/client/network/poor_network.hpp"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;
using client::QuicConnection;
using client::QuicEndpoint;
using client::Runtime;

constexpr std::size_t dials = 200;
// A relay serves at most 64 clients, and each dial is a client of its own.
constexpr std::size_t relays = 4;
// Dials under way at once: within what a server takes from one address.
constexpr std::size_t at_once = 6;
// A server settles every handshake within its 10 s handshake timeout.
constexpr auto settled_within = 15s;
const Impairment lossy{.delay = 50ms, .loss = 0.3};
constexpr std::string_view alpn = "ov-peer/1";

// Where the server's completed handshakes came from.
class CompletedHandshakes {
public:
    explicit CompletedHandshakes(QuicEndpoint& server) : state_(std::make_shared<State>()) {
        Runtime::get().spawn("accepting", accept_all(&server, state_));
    }

    bool contains(const asio::ip::udp::endpoint& from) const {
        std::lock_guard lock(state_->mutex);
        return state_->sources.contains(from);
    }

private:
    struct State {
        mutable std::mutex mutex;
        std::set<asio::ip::udp::endpoint> sources;
        std::vector<std::shared_ptr<QuicConnection>> held;  // kept open, as a server in use does
    };

    static asio::awaitable<void> accept_all(QuicEndpoint* server, std::shared_ptr<State> state) {
        for (;;) {
            auto connection = co_await server->accept();
            if (!connection.ok()) co_return;  // the endpoint closed
            std::lock_guard lock(state->mutex);
            state->sources.insert((*connection)->remote_endpoint());
            state->held.push_back(std::move(*connection));
        }
    }

    std::shared_ptr<State> state_;
};

// One dial from an endpoint of its own; the connection if the dial counts as done.
struct Dial {
    std::optional<QuicEndpoint> endpoint;
    asio::ip::udp::endpoint from;
    std::shared_ptr<QuicConnection> connection;
};

asio::awaitable<void> dial_share(std::size_t first, std::vector<Dial>* results,
                                 std::vector<asio::ip::udp::endpoint> targets,
                                 std::shared_ptr<const proto::ClientConfig> config) {
    for (std::size_t i = first; i < results->size(); i += at_once) {
        Dial& dial = (*results)[i];
        dial.endpoint = must(QuicEndpoint::bind({lan_address, 0}));
        dial.from = dial.endpoint->local_endpoint();
        auto connecting = dial.endpoint->connect(targets[i % targets.size()], config, "orvane");
        auto connection = co_await std::move(connecting);
        if (connection.ok()) dial.connection = std::move(*connection);
    }
}

TEST(LossyHandshakes, NoClientCountsItselfConnectedToAServerThatGaveItsHandshakeUp) {
    OV_POOR_NETWORK_TEST();
    const auto identity = must(proto::Identity::generate());
    QuicEndpoint server = must(
        QuicEndpoint::bind({lan_address, 0}, must(proto::server_config(identity, proto::alpn_bytes(alpn)))));
    CompletedHandshakes completed(server);
    std::vector<std::unique_ptr<ImpairmentRelay>> paths;
    std::vector<asio::ip::udp::endpoint> targets;
    for (std::size_t i = 0; i < relays; ++i) {
        paths.push_back(std::make_unique<ImpairmentRelay>(
            server.local_endpoint(),
            ImpairmentRelay::Options{
                .up = lossy, .down = lossy, .seed = impairment_seed() + i, .front = lan_address}));
        targets.push_back(paths.back()->address());
    }
    const auto config = must(proto::client_config(identity.fingerprint(), proto::alpn_bytes(alpn)));

    std::vector<Dial> results(dials);
    std::vector<std::future<void>> shares;
    for (std::size_t first = 0; first < at_once; ++first) {
        shares.push_back(asio::co_spawn(Runtime::get().executor(),
                                        dial_share(first, &results, targets, config), asio::use_future));
    }
    for (auto& share : shares) share.get();

    std::vector<asio::ip::udp::endpoint> connected;  // as the server sees each
    for (std::size_t i = 0; i < dials; ++i) {
        if (!results[i].connection) continue;
        const auto side = paths[i % relays]->target_side_of(results[i].from);
        ASSERT_TRUE(side.has_value()) << "a dial that never passed its relay counts as done";
        connected.push_back(*side);
    }
    auto stranded = [&] {
        return std::ranges::count_if(connected, [&](const auto& side) { return !completed.contains(side); });
    };
    const auto deadline = std::chrono::steady_clock::now() + settled_within;
    while (stranded() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);

    RecordProperty("connected", static_cast<int>(connected.size()));
    RecordProperty("stranded", static_cast<int>(stranded()));
    EXPECT_EQ(stranded(), 0) << "of " << connected.size() << " clients that count themselves connected";
    EXPECT_GT(connected.size(), dials / 2) << "the path let too few handshakes through to tell";
    EXPECT_GT(paths.front()->up_counts().lost, 0u);

    for (auto& dial : results) {
        if (dial.connection) dial.connection->close(0, "");
    }
}

}  // namespace
}  // namespace ov::testing
