#include "client/viewer/attempt.hpp"

#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "client/lib/time_limit.hpp"
#include "client/lib/version.hpp"
#include "client/net/server_link.hpp"
#include "client/viewer/delegate_events.hpp"
#include "client/viewer/direct_path.hpp"
#include "client/viewer/host_close.hpp"
#include "proto/crypto/x25519.hpp"
#include "proto/framing/framing.hpp"

namespace ov::client::viewer {
namespace {

namespace to_server = proto::to_server;
namespace to_client = proto::to_client;
namespace to_host = proto::to_host;
namespace to_viewer = proto::to_viewer;

constexpr std::string_view status_server = "Conectando con el servidor…";
constexpr std::string_view status_waiting = "Esperando al otro equipo…";
constexpr std::string_view status_direct = "Abriendo conexión directa…";
constexpr std::string_view status_relay = "Conectando a través del servidor…";

constexpr std::string_view queue_closed = "channel closed";
constexpr std::string_view no_answer = "el otro equipo no ha respondido";
constexpr std::string_view host_offline = "El equipo no está conectado ahora mismo";
constexpr std::string_view host_rejected = "La otra persona ha rechazado la conexión";
constexpr std::string_view host_hung_up = "el otro equipo cerró la conexión";
constexpr std::string_view unexpected_reply = "respuesta inesperada del otro equipo";
constexpr std::string_view unverified = "No se pudo verificar la identidad del otro equipo";

Error text(std::string_view message) {
    return Error(std::string(message));
}

void report_status(ViewerDelegate& delegate, std::string_view status) {
    notify(delegate, "on_status", &ViewerDelegate::on_status, std::string(status));
}

// The stream a session runs on.
struct PeerStream {
    std::unique_ptr<proto::SendStream> send;
    std::unique_ptr<proto::RecvStream> recv;
    // The direct connection the stream is on; none when the server relays it.
    std::shared_ptr<QuicConnection> direct;
};

// Closes a connection of the attempt when the attempt ends, however it ends:
// a write still stuck on it then fails, and the task behind it ends.
struct ConnectionCloser {
    std::shared_ptr<QuicConnection> connection;
    ~ConnectionCloser() {
        if (connection) connection->close(0, "");
    }
};

Error server_refusal(const to_client::Error& refusal) {
    switch (refusal.code) {
        case proto::ErrorCode::Offline:
            return text(host_offline);
        case proto::ErrorCode::Rejected:
            return text(host_rejected);
        default:
            return Error(refusal.message);
    }
}

// Reads the server's messages until it tells where the host is or refuses.
// Every other message starts the wait afresh.
asio::awaitable<Result<to_client::PeerInfo>> wait_for_host(proto::RecvStream& link,
                                                           std::chrono::steady_clock::duration limit) {
    for (;;) {
        auto read = co_await within_limit(limit, proto::read_msg<proto::ServerToClient>(link));
        if (!read) co_return text(no_answer);
        if (!read->ok()) co_return std::move(*read).error();
        if (!read->value()) co_return text(server_closed_text);
        proto::ServerToClient& message = *read->value();
        if (auto* info = std::get_if<to_client::PeerInfo>(&message)) co_return std::move(*info);
        if (auto* refusal = std::get_if<to_client::Error>(&message)) co_return server_refusal(*refusal);
    }
}

// Joins the host through the server: a new stream on the server link whose
// first frame names the session; the server splices it to the host's. The
// server has `grant_limit` to grant the stream.
asio::awaitable<Result<PeerStream>> join_relay(ServerLink& link, const to_client::PeerInfo& peer,
                                               std::chrono::steady_clock::duration grant_limit) {
    // Messages and tasks are made before each co_await: GCC 12 may destroy or
    // relocate the temporaries of a co_await expression.
    proto::ClientToServer request = to_server::RelayRequest{peer.session_id};
    if (!co_await link.sender.async_push(std::move(request))) co_return text(queue_closed);
    auto stream = co_await open_server_stream(*link.connection, grant_limit);
    if (!stream.ok()) co_return std::move(stream).error();
    const proto::ClientToServer join = to_server::JoinRelay{peer.session_id, peer.secret};
    auto joined = co_await proto::write_msg(*stream->send, join);
    if (!joined.ok()) co_return std::move(joined).error();
    co_return PeerStream{std::move(stream->send), std::move(stream->recv), nullptr};
}

asio::awaitable<Result<PeerStream>> open_peer_stream(AttemptInputs& in, ServerLink& link,
                                                     const to_client::PeerInfo& peer) {
    report_status(*in.delegate, status_direct);
    if (!in.force_relay) {
        auto dialling =
            connect_direct(in.endpoint, peer.host_addrs, peer.cert_sha256, in.timing.direct_window);
        auto direct = co_await std::move(dialling);
        if (direct) {
            co_return PeerStream{std::move(direct->stream.send), std::move(direct->stream.recv),
                                 std::move(direct->connection)};
        }
    }
    report_status(*in.delegate, status_relay);
    co_return co_await join_relay(link, peer, in.timing.peer_wait);
}

// The host ended the stream, or the connection under it, without a word.
struct HungUp {
    Error why;
};

// What the host answered to the Hello: its ephemeral key, its reason for closing, or nothing.
using HostReply = std::variant<proto::PublicKey, SessionEnd, HungUp>;

asio::awaitable<Result<HostReply>> hello(AttemptInputs& in, PeerStream& peer,
                                         const to_client::PeerInfo& info) {
    const proto::ViewerToHost greeting =
        to_host::Hello{info.session_id, info.secret, proto::public_key(in.session_key), in.codecs};
    auto written = co_await proto::write_msg(*peer.send, greeting);
    if (!written.ok()) co_return HostReply(HungUp{std::move(written).error()});

    auto reply =
        co_await within_limit(in.timing.host_reply, proto::read_msg<proto::HostToViewer>(*peer.recv));
    if (!reply) co_return text(no_answer);
    if (!reply->ok() || !reply->value()) co_return HostReply(HungUp{text(host_hung_up)});
    proto::HostToViewer& message = *reply->value();
    if (auto* key = std::get_if<to_viewer::HostKey>(&message)) co_return HostReply(key->key);
    if (auto* closed = std::get_if<to_viewer::Closed>(&message))
        co_return HostReply(SessionEnd{closed->reason});
    co_return text(unexpected_reply);
}

// Says Hello on a stream to the host. A host that closes the direct
// connection before answering may have had no room for it: the viewer then
// says Hello again through the relay, as when no dial got through.
asio::awaitable<Result<HostReply>> greet(AttemptInputs& in, ServerLink& link, PeerStream& peer,
                                         const to_client::PeerInfo& info) {
    auto reply = co_await hello(in, peer, info);
    if (!reply.ok() || !std::holds_alternative<HungUp>(*reply) || !peer.direct) co_return reply;
    peer.direct->close(0, "");
    report_status(*in.delegate, status_relay);
    auto relayed = co_await join_relay(link, info, in.timing.peer_wait);
    if (!relayed.ok()) co_return std::move(relayed).error();
    peer = std::move(*relayed);
    co_return co_await hello(in, peer, info);
}

}  // namespace

asio::awaitable<Result<SessionEnd>> run_attempt(AttemptInputs in) {
    report_status(*in.delegate, status_server);
    auto linked = co_await connect_server(*in.endpoint, in.server, in.timing.peer_wait);
    if (!linked.ok()) co_return std::move(linked).error();
    ServerLink link = std::move(*linked);
    const ConnectionCloser link_closer{link.connection};

    const std::uint16_t port = in.endpoint->local_endpoint().port();
    proto::ClientToServer request = to_server::Connect{protocol_version, in.session_token, local_addrs(port)};
    if (!co_await link.sender.async_push(std::move(request))) co_return text(queue_closed);

    report_status(*in.delegate, status_waiting);
    auto peer_info = co_await wait_for_host(*link.recv, in.timing.peer_wait);
    if (!peer_info.ok()) co_return std::move(peer_info).error();

    auto peer = co_await open_peer_stream(in, link, *peer_info);
    if (!peer.ok()) co_return std::move(peer).error();
    // A relayed stream ends with the server link; a direct connection is the
    // session's alone and ends with it.
    const ConnectionCloser direct_closer{peer->direct};

    auto reply = co_await greet(in, link, *peer, *peer_info);
    if (!reply.ok()) co_return std::move(reply).error();
    if (auto* hung_up = std::get_if<HungUp>(&*reply)) co_return std::move(hung_up->why);
    if (auto* end = std::get_if<SessionEnd>(&*reply)) co_return std::move(*end);

    auto keys = proto::viewer_keys(in.session_key, in.host_key, std::get<proto::PublicKey>(*reply),
                                   peer_info->session_id);
    if (!keys.ok()) co_return text(unverified);

    auto session =
        run_session(SessionInputs{std::move(peer->send), std::move(peer->recv), std::move(*keys), in.delegate,
                                  std::move(in.queues), in.flags, peer->direct != nullptr, in.timing});
    Result<SessionEnd> end = co_await std::move(session);
    if (end.ok() || !peer->direct) co_return end;
    // The host's close of the direct connection may have overtaken its words.
    auto asking = peer->direct->peer_close();
    std::optional<SessionEnd> closed = host_close(co_await std::move(asking));
    if (closed) co_return std::move(*closed);
    co_return end;
}

}  // namespace ov::client::viewer
