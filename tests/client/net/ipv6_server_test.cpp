// A signalling server reachable only over IPv6 is reached from the
// endpoints the engine binds for it.
#include <gtest/gtest.h>

#include <asio/ip/udp.hpp>

#include <chrono>
#include <optional>
#include <string>

#include "client/host/registration.hpp"
#include "client/lib/runtime.hpp"
#include "client/net/server_link.hpp"
#include "testing/must.hpp"
#include "testing/signal_server/server_fixture.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using ov::testing::must;

// A server on ::1 only, and the tokens it accepts.
struct Ipv6Server {
    Ipv6Server()
        : server(must(ov::testing::SignalServer::start(
              {.listen = {asio::ip::address_v6::loopback(), 0}, .token_key = tokens.minter.public_key()}))) {}

    ov::testing::ServerFixture tokens{ServerInfo{}, ov::testing::TokenMinter()};
    std::unique_ptr<ov::testing::SignalServer> server;
};

// What `task` gave, unless it took more than ten seconds.
template <class T>
std::optional<Result<T>> within_ten_seconds(asio::awaitable<Result<T>> task) {
    // Wrapped: the runtime hands back only results with a default value.
    auto wrapped = [](asio::awaitable<Result<T>> inner) -> asio::awaitable<std::optional<Result<T>>> {
        co_return co_await std::move(inner);
    };
    auto finished = Runtime::get().block_on_for(wrapped(std::move(task)), 10s);
    if (!finished) return std::nullopt;
    return must(std::move(*finished));
}

TEST(Ipv6OnlyServer, AHostRegistersThroughItsDualStackEndpoint) {
    Ipv6Server v6;
    ASSERT_EQ(v6.server->server_info().host, "::1");
    auto registered = within_ten_seconds(
        register_host(v6.server->server_info(), v6.tokens.device_token("123456789"), 5000ms));
    ASSERT_TRUE(registered.has_value()) << "registration did not finish";
    ASSERT_TRUE(registered->ok()) << registered->error().text();
    EXPECT_EQ((*registered)->remote_id, "123456789");
}

TEST(Ipv6OnlyServer, AnyBoundEndpointDialsIpv4AndIpv6ServersAlike) {
    ov::testing::ServerFixture v4;
    Ipv6Server v6;
    for (const ServerInfo& info : {v4.server_info(), v6.server->server_info()}) {
        SCOPED_TRACE(info.host);
        auto endpoint = std::make_shared<QuicEndpoint>(must(QuicEndpoint::bind_any()));
        auto dial = [](std::shared_ptr<QuicEndpoint> endpoint,
                       ServerInfo info) -> asio::awaitable<Result<ServerLink>> {
            co_return co_await connect_server(*endpoint, info);
        };
        auto link = within_ten_seconds(dial(endpoint, info));
        ASSERT_TRUE(link.has_value()) << "the dial did not finish";
        ASSERT_TRUE(link->ok()) << link->error().text();
        (*link)->connection->close(0, "");
        endpoint->close(0, "");
    }
}

}  // namespace
}  // namespace ov::client
