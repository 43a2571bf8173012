#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/testing/signal_server/signal_harness.hpp"

// Hosts and viewers that the local server has introduced, and their streams
// to its relay, for the tests of the relay.
namespace ov::testing::signal {

namespace to_server = proto::to_server;
namespace to_client = proto::to_client;

inline const std::string host_id = "123456789";
inline const proto::SocketAddr viewer_addr{asio::ip::make_address("10.1.2.3"), 4000};
inline const proto::SocketAddr host_addr{asio::ip::make_address("192.168.1.10"), 5000};

// A host registered under `remote_id`.
inline std::unique_ptr<RawClient> registered_host(ServerFixture& fixture, const std::string& remote_id) {
    auto host = std::make_unique<RawClient>(fixture.server->server_info());
    host->send(to_server::Register{4, fixture.device_token(remote_id), {host_addr}});
    const auto registered = host->next_as<to_client::Registered>();
    if (registered.remote_id != remote_id) throw std::runtime_error("registered as " + registered.remote_id);
    host->send(to_server::Ready{});
    return host;
}

// A viewer and a host that the server has introduced for session `sid`.
struct Brokered {
    std::unique_ptr<RawClient> host;
    std::unique_ptr<RawClient> viewer;
    to_client::Incoming incoming;
};

inline Brokered brokered(ServerFixture& fixture, const std::string& sid) {
    Brokered b;
    b.host = registered_host(fixture, host_id);
    b.viewer = std::make_unique<RawClient>(fixture.server->server_info());
    b.viewer->send(to_server::Connect{4, fixture.session_token(host_id, sid), {viewer_addr}});
    b.incoming = b.host->next_as<to_client::Incoming>();
    return b;
}

// One frame with a recognisable body.
inline std::vector<std::uint8_t> body(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

// Writes one frame with `bytes` as its body; an error when the write
// failed or did not finish within the time limit.
inline Result<void> try_write_body(const std::shared_ptr<proto::SendStream>& send,
                                   std::vector<std::uint8_t> bytes) {
    auto task = [](std::shared_ptr<proto::SendStream> send,
                   std::vector<std::uint8_t> bytes) -> asio::awaitable<Result<void>> {
        bytes.insert(bytes.begin(), proto::frame_header_size, 0);
        co_return co_await proto::write_frame(*send, std::move(bytes));
    };
    auto written = within(task(send, std::move(bytes)));
    if (!written) return Error("the write did not finish within the time limit");
    return std::move(*written);
}

inline void write_body(const std::shared_ptr<proto::SendStream>& send, std::vector<std::uint8_t> bytes) {
    const auto written = try_write_body(send, std::move(bytes));
    ASSERT_TRUE(written.ok()) << written.error().text();
}

inline void join(const std::shared_ptr<proto::SendStream>& send, to_server::JoinRelay message) {
    auto task = [](std::shared_ptr<proto::SendStream> send,
                   to_server::JoinRelay message) -> asio::awaitable<Result<void>> {
        const proto::ClientToServer framed(std::move(message));
        co_return co_await proto::write_msg(*send, framed);
    };
    auto written = within(task(send, std::move(message)));
    ASSERT_TRUE(written.has_value());
    ASSERT_TRUE(written->ok()) << written->error().text();
}

// One side's stream to the relay, announced with `message`.
struct RelayEnd {
    std::shared_ptr<proto::SendStream> send;
    std::shared_ptr<proto::RecvStream> recv;
};

inline RelayEnd join_relay(RawClient& client, to_server::JoinRelay message) {
    client::QuicStream stream = client.open_stream();
    RelayEnd end{std::move(stream.send), std::move(stream.recv)};
    join(end.send, std::move(message));
    return end;
}

// The next frame's body; none at the clean end of the stream.
inline Result<std::optional<std::vector<std::uint8_t>>> read_body(
    const std::shared_ptr<proto::RecvStream>& recv) {
    auto task = [](std::shared_ptr<proto::RecvStream> recv)
        -> asio::awaitable<Result<std::optional<std::vector<std::uint8_t>>>> {
        co_return co_await proto::read_frame(*recv);
    };
    auto read = within(task(recv));
    if (!read) return Error("no frame within the time limit");
    return std::move(*read);
}

inline void wait_for_join(const SignalServer& server, ClientId client) {
    ASSERT_TRUE(server.received().wait_for(
        [client](const Received& r) {
            return r.client == client && std::holds_alternative<to_server::JoinRelay>(r.message);
        },
        5s));
}

}  // namespace ov::testing::signal
