#include "client/host/registration.hpp"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <memory>

#include "client/host/handshake.hpp"
#include "client/lib/version.hpp"
#include "proto/framing/framing.hpp"
#include "proto/messages/debug.hpp"
#include "proto/tls/identity.hpp"
#include "proto/tls/quic_tls_config.hpp"

namespace ov::client {
namespace {

constexpr std::string_view peer_protocol = "ov-peer/1";
constexpr std::string_view unexpected_answer = "respuesta inesperada del servidor: ";

// Reads the server's answer to `Register`. When none has come after `limit`
// the connection is closed, which ends the read.
asio::awaitable<Result<std::string>> read_answer(ServerLink& link, std::chrono::milliseconds limit) {
    auto timed_out = std::make_shared<std::atomic<bool>>(false);
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    timer.async_wait([timed_out, connection = link.connection](std::error_code ec) {
        if (ec) return;
        timed_out->store(true);
        connection->close(0, "");
    });
    auto answer = co_await proto::read_msg<proto::ServerToClient>(*link.recv);
    timer.cancel();

    if (timed_out->load()) co_return Error("el servidor no respondió al registro");
    if (!answer.ok()) co_return std::move(answer).error();
    if (!*answer) co_return Error(std::string(unexpected_answer) + "None");
    if (auto* registered = std::get_if<proto::to_client::Registered>(&**answer)) {
        co_return std::move(registered->remote_id);
    }
    if (auto* refused = std::get_if<proto::to_client::Error>(&**answer))
        co_return Error(std::move(refused->message));
    co_return Error(std::string(unexpected_answer) + "Some(" + proto::debug_string(**answer) + ")");
}

}  // namespace

std::shared_ptr<const proto::TransportConfig> peer_transport() {
    auto transport = std::make_shared<proto::TransportConfig>(*proto::transport_config());
    transport->unadmitted_receive_window = 2 * max_hello_frame;
    return transport;
}

asio::awaitable<Result<Registration>> register_host(ServerInfo server, std::string device_token,
                                                    std::chrono::milliseconds answer_limit) {
    auto identity = proto::Identity::generate();
    if (!identity.ok()) co_return std::move(identity).error();
    auto config = proto::server_config(*identity, proto::alpn_bytes(peer_protocol), peer_transport());
    if (!config.ok()) co_return std::move(config).error();
    auto endpoint = QuicEndpoint::bind_any(*config);
    if (!endpoint.ok()) co_return std::move(endpoint).error();
    const std::uint16_t port = endpoint->local_endpoint().port();

    auto link = co_await connect_server(*endpoint, server);
    if (!link.ok()) co_return std::move(link).error();
    std::vector<proto::SocketAddr> addrs = local_addrs(port);

    proto::ClientToServer registration =
        proto::to_server::Register{protocol_version, std::move(device_token), addrs};
    const bool queued = co_await link->sender.async_push(std::move(registration), asio::use_awaitable);
    if (!queued) co_return Error("server link closed");

    auto remote_id = co_await read_answer(*link, answer_limit);
    if (!remote_id.ok()) co_return std::move(remote_id).error();
    co_return Registration{std::move(*endpoint), std::move(*link), std::move(addrs), std::move(*remote_id),
                           identity->fingerprint()};
}

}  // namespace ov::client
