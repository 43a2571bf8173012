#include "client/host/admission.hpp"

#include <sodium.h>

#include <asio/use_awaitable.hpp>

#include "client/host/delegate_call.hpp"
#include "client/host/session.hpp"
#include "client/lib/freed_memory.hpp"
#include "client/lib/runtime.hpp"
#include "proto/framing/framing.hpp"
#include "proto/tls/quic_tls_config.hpp"

namespace ov::client {
namespace {

constexpr std::string_view peer_protocol = "ov-peer/1";
constexpr std::string_view peer_server_name = "orvane";
constexpr std::string_view relay_error_prefix = "relay: ";

bool worth_dialling(const proto::SocketAddr& addr) {
    if (addr.port() == 0) return false;
    const asio::ip::address ip = addr.address();
    if (ip.is_unspecified() || ip.is_multicast()) return false;
    return !(ip.is_v4() && ip.to_v4() == asio::ip::address_v4::broadcast());
}

// The client side of a path-opening dial: pinned to 32 zero bytes, so no
// real certificate is accepted, and given up when the viewer stays silent
// for `path_dial_limit`.
Result<std::shared_ptr<const proto::ClientConfig>> path_dial_config() {
    auto transport = std::make_shared<proto::TransportConfig>(*proto::transport_config());
    transport->idle_timeout = path_dial_limit;
    return proto::client_config(proto::Fingerprint{}, proto::alpn_bytes(peer_protocol), std::move(transport));
}

// Sends the dial's packets toward the viewer from the run's endpoint, the
// socket on which the host waits for the viewer; whatever comes of it is dropped.
asio::awaitable<void> open_path(std::shared_ptr<Shared> shared, proto::SocketAddr target,
                                std::shared_ptr<const proto::ClientConfig> config) {
    std::string server_name(peer_server_name);
    auto connection = co_await shared->endpoint.connect(target, std::move(config), std::move(server_name));
    if (connection.ok()) (*connection)->close(0, "");
}

asio::awaitable<void> relay_join_task(std::shared_ptr<Shared> shared, std::string session_id) {
    Result<void> joined = co_await join_relay(shared, std::move(session_id));
    // A relayed session leaves the server connection up: its end alone
    // frees the session's buffers.
    return_freed_memory_soon();
    if (joined.ok()) co_return;
    const std::string message = std::string(relay_error_prefix) + joined.error().text();
    call_delegate("on_error", [&] { shared->delegate->on_error(message); });
}

}  // namespace

std::vector<proto::SocketAddr> path_dial_targets(const std::vector<proto::SocketAddr>& viewer_addrs) {
    std::vector<proto::SocketAddr> targets;
    for (const proto::SocketAddr& addr : viewer_addrs) {
        if (targets.size() == max_path_dials) break;
        if (worth_dialling(addr)) targets.push_back(addr);
    }
    return targets;
}

asio::awaitable<void> accept_session(std::shared_ptr<Shared> shared, std::string session_id) {
    std::optional<std::vector<proto::SocketAddr>> viewer_addrs = shared->pending.accept(session_id);
    if (!viewer_addrs) co_return;

    // A closed queue (the server link's writer is gone) drops the message. The
    // message is a named value: GCC 12 mishandles temporaries in co_await.
    proto::ClientToServer accept =
        proto::to_server::Accept{session_id, shared->fingerprint, shared->local_addrs};
    co_await shared->server_tx.async_push(std::move(accept), asio::use_awaitable);

    auto config = path_dial_config();
    if (!config.ok()) co_return;
    for (const proto::SocketAddr& target : path_dial_targets(*viewer_addrs)) {
        Runtime::get().spawn("path-opening dial", open_path(shared, target, *config));
    }
}

void reject_session(Shared& shared, const std::string& session_id, std::string reason) {
    shared.pending.remove(session_id);
    (void)shared.server_tx.try_push(proto::to_server::Reject{session_id, std::move(reason)});
}

asio::awaitable<Result<void>> join_relay(std::shared_ptr<Shared> shared, std::string session_id) {
    Result<proto::SecretKey> secret = shared->pending.relay_secret(session_id);
    if (!secret.ok()) co_return std::move(secret).error();

    auto stream = co_await shared->server->open_stream(shared->hello_limit);
    if (!stream.ok()) co_return std::move(stream).error();

    proto::ClientToServer join = proto::to_server::JoinRelay{session_id, {}};
    auto& secret_copy = std::get<proto::to_server::JoinRelay>(join).secret;
    std::copy(secret->bytes().begin(), secret->bytes().end(), secret_copy.begin());
    Result<void> written = co_await proto::write_msg(*stream->send, join);
    sodium_memzero(secret_copy.data(), secret_copy.size());
    if (!written.ok()) co_return std::move(written).error();

    std::unique_ptr<proto::SendStream> send = std::move(stream->send);
    std::unique_ptr<proto::RecvStream> recv = std::move(stream->recv);
    const std::chrono::milliseconds hello_limit = shared->hello_limit;
    co_return co_await run_session(std::move(shared), std::move(send), std::move(recv), false, {},
                                   hello_limit);
}

void spawn_relay_join(std::shared_ptr<Shared> shared, std::string session_id) {
    Runtime::get().spawn("relay join", relay_join_task(std::move(shared), std::move(session_id)));
}

}  // namespace ov::client
