#pragma once

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "client/lib/runtime.hpp"
#include "client/net/quic_endpoint.hpp"
#include "client/net/server_link.hpp"
#include "proto/framing/framing.hpp"
#include "proto/tls/transport_config.hpp"
#include "testing/must.hpp"
#include "testing/netns/private_netns.hpp"
#include "testing/signal_server/server_fixture.hpp"
#include "testing/signal_server/signal_server.hpp"

// Shared by the tests of the server link and of the local signalling server:
// a server with its token minter, raw clients that speak the signalling
// messages by hand, and waits with a time limit.
namespace ov::testing::signal {

using namespace std::chrono_literals;

using ov::testing::must;
using ov::testing::ServerFixture;

// Runs `task` on the engine runtime and waits at most `limit` for it; none
// when it has not finished by then. The task must own what it uses, since it
// may outlive the wait.
template <class T>
std::optional<T> within(asio::awaitable<T> task, std::chrono::milliseconds limit = 5s) {
    auto wrapped = [](asio::awaitable<T> task) -> asio::awaitable<std::optional<T>> {
        T value = co_await std::move(task);
        co_return std::optional<T>(std::move(value));
    };
    auto future =
        asio::co_spawn(client::Runtime::get().executor(), wrapped(std::move(task)), asio::use_future);
    if (future.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return future.get();
}

// The transport settings of a server that lets each client connection have
// at most `streams` bidirectional streams open at a time (none for 0).
inline std::shared_ptr<const proto::TransportConfig> transport_granting(std::uint64_t streams) {
    auto transport = std::make_shared<proto::TransportConfig>(*proto::transport_config());
    transport->max_concurrent_bidi_streams = streams;
    return transport;
}

// True when this machine lets a process make user and network namespaces.
inline bool private_netns_allowed() {
    static const bool allowed = [] {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0 ? 0 : 1);
        int status = 0;
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }();
    return allowed;
}

// Moves the rest of the test into a private network namespace with its
// loopback link up, where the machine allows it; elsewhere the test runs on
// the machine's own loopback. Either way nothing leaves the machine.
#define OV_SIGNAL_TEST_ISOLATED()                             \
    do {                                                      \
        if (::ov::testing::signal::private_netns_allowed()) { \
            OV_RUN_IN_PRIVATE_NETNS();                        \
            ASSERT_TRUE(::ov::testing::ip("link set lo up")); \
        }                                                     \
    } while (false)

// A client that talks to the server through the engine's server link and
// writes the signalling messages by hand.
class RawClient {
public:
    explicit RawClient(const client::ServerInfo& server)
        : endpoint_(std::make_shared<client::QuicEndpoint>(
              must(client::QuicEndpoint::bind({asio::ip::address_v4::loopback(), 0})))) {
        auto dial = [](std::shared_ptr<client::QuicEndpoint> endpoint,
                       client::ServerInfo server) -> asio::awaitable<Result<client::ServerLink>> {
            co_return co_await client::connect_server(*endpoint, server);
        };
        auto link = within(dial(endpoint_, server));
        if (!link) throw std::runtime_error("the server link was not up within the time limit");
        client::ServerLink up = must(std::move(*link));
        sender_ = std::move(up.sender);
        recv_ = std::move(up.recv);
        connection_ = std::move(up.connection);
    }

    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    ~RawClient() { endpoint_->close(0, "test over"); }

    void send(proto::ClientToServer message) {
        if (!sender_.push_blocking(std::move(message))) throw std::runtime_error("the link's writer is gone");
    }

    // The next message from the server; none when the stream ended, an
    // exception when the read failed or nothing came in time.
    std::optional<proto::ServerToClient> next() {
        auto read = [](std::shared_ptr<proto::RecvStream> recv)
            -> asio::awaitable<Result<std::optional<proto::ServerToClient>>> {
            co_return co_await proto::read_msg<proto::ServerToClient>(*recv);
        };
        auto message = within(read(recv_));
        if (!message) throw std::runtime_error("no message from the server within the time limit");
        return must(std::move(*message));
    }

    template <class T>
    T next_as() {
        auto message = next();
        if (!message) throw std::runtime_error("the server ended the stream");
        if (!std::holds_alternative<T>(*message)) {
            throw std::runtime_error("unexpected message: " + proto::debug_string(*message));
        }
        return std::get<T>(std::move(*message));
    }

    // Opens a stream on the link's connection.
    client::QuicStream open_stream() {
        auto open = [](std::shared_ptr<client::QuicConnection> connection)
            -> asio::awaitable<Result<client::QuicStream>> { co_return co_await connection->open_stream(); };
        auto stream = within(open(connection_));
        if (!stream) throw std::runtime_error("no stream within the time limit");
        return must(std::move(*stream));
    }

    client::QueueSender<proto::ClientToServer>& sender() { return sender_; }
    asio::ip::udp::endpoint local_endpoint() const { return endpoint_->local_endpoint(); }

private:
    std::shared_ptr<client::QuicEndpoint> endpoint_;
    client::QueueSender<proto::ClientToServer> sender_;
    std::shared_ptr<proto::RecvStream> recv_;
    std::shared_ptr<client::QuicConnection> connection_;
};

}  // namespace ov::testing::signal
