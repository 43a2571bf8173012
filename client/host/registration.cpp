#include "client/host/registration.hpp"

#include <asio/use_awaitable.hpp>

#include <memory>
#include <utility>

#include "client/host/handshake.hpp"
#include "client/lib/time_limit.hpp"
#include "client/lib/version.hpp"
#include "proto/framing/framing.hpp"
#include "proto/messages/debug.hpp"
#include "proto/tls/identity.hpp"
#include "proto/tls/quic_tls_config.hpp"

namespace ov::client {
namespace {

constexpr std::string_view peer_protocol = "ov-peer/1";
constexpr std::string_view unexpected_answer = "respuesta inesperada del servidor: ";
constexpr std::string_view no_answer = "el servidor no respondió al registro";

// Reads the server's answer to `Register`.
asio::awaitable<Result<std::string>> read_answer(ServerLink& link) {
    auto answer = co_await proto::read_msg<proto::ServerToClient>(*link.recv);
    if (!answer.ok()) co_return std::move(answer).error();
    if (!*answer) co_return Error(std::string(unexpected_answer) + "None");
    if (auto* registered = std::get_if<proto::to_client::Registered>(&**answer)) {
        co_return std::move(registered->remote_id);
    }
    if (auto* refused = std::get_if<proto::to_client::Error>(&**answer))
        co_return Error(std::move(refused->message));
    co_return Error(std::string(unexpected_answer) + "Some(" + proto::debug_string(**answer) + ")");
}

// What the server made of the registration.
struct Answered {
    ServerLink link;
    std::vector<proto::SocketAddr> addrs;
    std::string remote_id;
};

// Links to the server from `endpoint`, sends `Register` and reads the answer.
// The wait for the link's stream has no limit of its own: the registration's
// limit is the only one, so a server that grants no stream ends the
// registration as one that does not answer, whichever thread sees its time
// run out first.
asio::awaitable<Result<Answered>> exchange(QuicEndpoint& endpoint, ServerInfo server,
                                           std::string device_token) {
    auto link = co_await connect_server(endpoint, server, std::nullopt);
    if (!link.ok()) co_return std::move(link).error();
    std::vector<proto::SocketAddr> addrs = local_addrs(endpoint.local_endpoint().port());

    proto::ClientToServer registration =
        proto::to_server::Register{protocol_version, std::move(device_token), addrs};
    const bool queued = co_await link->sender.async_push(std::move(registration), asio::use_awaitable);
    if (!queued) co_return Error("server link closed");

    auto remote_id = co_await read_answer(*link);
    if (!remote_id.ok()) co_return std::move(remote_id).error();
    co_return Answered{std::move(*link), std::move(addrs), std::move(*remote_id)};
}

}  // namespace

std::shared_ptr<const proto::TransportConfig> peer_transport() {
    auto transport = std::make_shared<proto::TransportConfig>(*proto::transport_config());
    transport->unadmitted_receive_window = 2 * max_hello_frame;
    return transport;
}

asio::awaitable<Result<Registration>> register_host(ServerInfo server, std::string device_token,
                                                    std::chrono::milliseconds limit) {
    auto identity = proto::Identity::generate();
    if (!identity.ok()) co_return std::move(identity).error();
    auto config = proto::server_config(*identity, proto::alpn_bytes(peer_protocol), peer_transport());
    if (!config.ok()) co_return std::move(config).error();
    auto endpoint = QuicEndpoint::bind_any(*config);
    if (!endpoint.ok()) co_return std::move(endpoint).error();

    // The task is made outside the co_await: GCC 12 may relocate the
    // temporaries of a co_await expression.
    auto exchanging = exchange(*endpoint, std::move(server), std::move(device_token));
    auto answered = co_await within_limit(limit, std::move(exchanging));
    if (!answered) co_return Error(std::string(no_answer));
    if (!answered->ok()) co_return std::move(*answered).error();
    co_return Registration{std::move(*endpoint), std::move((*answered)->link), std::move((*answered)->addrs),
                           std::move((*answered)->remote_id), identity->fingerprint()};
}

}  // namespace ov::client
