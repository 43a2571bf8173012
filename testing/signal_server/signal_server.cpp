/*
 * Runs a QUIC server that introduces viewers to hosts and pairs their relay streams. One coroutine
 * accepts connections, one per client accepts streams and one per stream reads messages, all
 * sharing a `State`. A stream's first message decides its role: JoinRelay hands it to the relay,
 * anything else claims it as the client's control stream, where `open` answers the first message
 * and `handle` the later ones. Replies go through a queue per client to a writing coroutine, so
 * work for one client can message another. Sending locks the state's mutex itself and therefore
 * happens after that mutex is released.
 */
#include "testing/signal_server/signal_server.hpp"

#include <sodium.h>

#include <map>
#include <mutex>
#include <utility>

#include "client/lib/bounded_queue.hpp"
#include "client/lib/runtime.hpp"
#include "client/net/quic_endpoint.hpp"
#include "client/net/quic_stream.hpp"
#include "client/token/session_token.hpp"
#include "proto/base/log.hpp"
#include "proto/framing/framing.hpp"
#include "proto/tls/identity.hpp"
#include "proto/tls/quic_tls_config.hpp"
#include "testing/signal_server/relay.hpp"

namespace ov::testing {

using client::QuicConnection;
using client::QuicStream;
using proto::ClientToServer;
using proto::ServerToClient;
namespace to_server = proto::to_server;
namespace to_client = proto::to_client;

namespace {

constexpr std::string_view signal_alpn = "ov-signal/1";
// Register, Connect and WakeRequest must each carry exactly this version. The text in
// `version_refused` spells the number out, so the two change together.
constexpr std::uint16_t protocol_version = 4;
// Far more than any client leaves unread: replies are queued without waiting.
constexpr std::size_t reply_queue_capacity = 1024;

using ReplySender = client::QueueSender<ServerToClient>;

// One client connection.
struct Client {
    ClientId id;
    std::shared_ptr<QuicConnection> connection;
    // Guarded by the server state's mutex.
    bool has_control = false;
    std::string remote_id;  // once registered as a host
    ReplySender out;        // once the control stream is open
};

// A session the server brokered between a viewer and a host.
struct Session {
    // Both sides are known by connection, not by remote ID: a host that reconnects gets a new
    // client number and no longer matches its old sessions.
    ClientId host = 0;
    ClientId viewer = 0;
    // Reaches the host in Incoming and the viewer in PeerInfo; each must present it again to join
    // the relay.
    proto::Bytes32 secret{};
    proto::SessionMode mode{};
    // The relay stream of the side that joined first, waiting for the other.
    struct Waiting {
        // Tells the same side joining twice from its partner arriving.
        ClientId from;
        QuicStream stream;
    };
    std::optional<Waiting> waiting;
};

std::uint64_t now_seconds() {
    const auto now = client::system_wall_clock();
    return now.ok() ? *now : 0;
}

to_client::Error error_reply(proto::ErrorCode code, std::string message) {
    return to_client::Error{code, std::move(message)};
}

// The one writer of a control stream, so messages from different coroutines leave whole and in
// queue order. It ends when the queue yields nothing more or a write fails, then finishes the
// stream.
asio::awaitable<void> write_replies(std::unique_ptr<client::QuicSendStream> send,
                                    client::QueueReceiver<ServerToClient> queue) {
    while (std::optional<ServerToClient> message = co_await queue.async_pop()) {
        if (!(co_await proto::write_msg(*send, *message)).ok()) break;
    }
    static_cast<void>(co_await send->finish());
}

}  // namespace

// Held by shared pointer by the `SignalServer` and its coroutines, so it lives until the last of
// them lets go. The key and the loopback flag are const and read without the mutex, and the log
// has a lock of its own.
struct SignalServer::State {
    State(client::QuicEndpoint endpoint, FixtureKey token_key, bool loopback_addrs_only)
        : endpoint(std::move(endpoint)), token_key(token_key), loopback_addrs_only(loopback_addrs_only) {}

    // What a peer is told of the other's addresses.
    std::vector<proto::SocketAddr> passed_on(std::vector<proto::SocketAddr> addrs) const {
        // Takes no lock, which lets `handle` call it while holding the mutex.
        if (loopback_addrs_only) {
            std::erase_if(addrs, [](const proto::SocketAddr& addr) { return !addr.address().is_loopback(); });
        }
        return addrs;
    }

    client::QuicEndpoint endpoint;
    const FixtureKey token_key;
    const bool loopback_addrs_only;
    MessageLog log;

    // Not recursive: `sender_of`, `send`, `record` and the other methods that lock it must not be
    // called while it is held.
    mutable std::mutex mutex;
    // Starts at 1, which leaves 0 free to mean "no host" in `connect_viewer`. Numbers are not
    // reused.
    ClientId next_client = 1;
    std::map<ClientId, std::shared_ptr<Client>> clients;
    // Remote ID to the client that registered it last. The transparent comparison allows lookup by
    // string_view.
    std::map<std::string, ClientId, std::less<>> hosts;
    // Keyed by session ID. An Accept leaves the entry in place, because RelayRequest and JoinRelay
    // look it up afterwards; a Reject removes it.
    std::map<std::string, Session, std::less<>> sessions;
    std::map<Opening, Script> scripts;
    // When set, the viewer is told these addresses instead of the ones the host sent, and the
    // loopback filter is not applied to them.
    std::optional<std::vector<proto::SocketAddr>> announced_host_addrs;

    std::shared_ptr<Client> add_client(std::shared_ptr<QuicConnection> connection) {
        std::lock_guard lock(mutex);
        auto client = std::make_shared<Client>(Client{next_client++, std::move(connection), false, {}, {}});
        clients.emplace(client->id, client);
        return client;
    }

    void remove_client(const Client& client) {
        std::lock_guard lock(mutex);
        clients.erase(client.id);
        // Another connection may have registered the same remote ID since. If client 3 and then
        // client 5 registered it, the entry holds 5 and must survive the end of client 3.
        if (const auto host = hosts.find(client.remote_id);
            host != hosts.end() && host->second == client.id) {
            hosts.erase(host);
        }
    }

    void record(const Client& client, const ClientToServer& message) {
        std::string remote_id;
        {
            // The ID is copied out first so that the log's lock is not taken inside this one.
            std::lock_guard lock(mutex);
            remote_id = client.remote_id;
        }
        log.record({client.id, std::move(remote_id), message});
    }

    // Makes this stream the client's control stream, if it has none yet.
    bool claim_control(Client& client, ReplySender out) {
        std::lock_guard lock(mutex);
        // The flag is not cleared when the control stream ends, so a connection gets one control
        // stream in its lifetime.
        if (client.has_control) return false;
        client.has_control = true;
        client.out = std::move(out);
        return true;
    }

    void end_control(ClientId id) {
        // Declared before the lock so that it is destroyed after the mutex is released: dropping a
        // sender may wake the writing coroutine.
        ReplySender dropped;
        std::lock_guard lock(mutex);
        if (const auto found = clients.find(id); found != clients.end())
            dropped = std::move(found->second->out);
    }

    // Hands out a copy, so the caller can push without holding the mutex. The result is empty for
    // an unknown client and for one whose control stream has not opened.
    ReplySender sender_of(ClientId id) const {
        std::lock_guard lock(mutex);
        const auto found = clients.find(id);
        return found == clients.end() ? ReplySender() : found->second->out;
    }

    // Queues `message` for a client without waiting; false when its control
    // stream is gone or it has left a whole queue unread.
    bool send(ClientId id, ServerToClient message) {
        ReplySender out = sender_of(id);
        if (!out) return false;
        // Never blocks: with a full queue the message is dropped and the caller gets false.
        const client::PushResult pushed = out.try_push(std::move(message));
        if (pushed == client::PushResult::full)
            log::warn("signalling client reads nothing", {{"client", std::to_string(id)}});
        return pushed == client::PushResult::pushed;
    }

    // Returns a copy, so the script may be replaced while its replies are being sent.
    std::optional<Script> script_for(Opening opening) const {
        std::lock_guard lock(mutex);
        const auto found = scripts.find(opening);
        if (found == scripts.end()) return std::nullopt;
        return found->second;
    }
};

namespace {

using State = SignalServer::State;

ServerToClient version_refused() {
    return error_reply(proto::ErrorCode::VersionMismatch, "protocol 4 required");
}

ServerToClient register_host(State& state, Client& client, const to_server::Register& message) {
    if (message.version != protocol_version) return version_refused();
    auto device = read_device_token(message.device_token, state.token_key, now_seconds());
    if (!device.ok()) {
        return error_reply(proto::ErrorCode::InvalidToken, "device token refused: " + device.error().text());
    }
    {
        std::lock_guard lock(state.mutex);
        client.remote_id = device->remote_id;
        // The last registration wins and replaces an earlier client under the same remote ID. It
        // is entered before the Registered reply is queued, so a host that has read that reply can
        // already be found by viewers.
        state.hosts[device->remote_id] = client.id;
    }
    log::info("host registered", {{"remote_id", device->remote_id}});
    return to_client::Registered{device->remote_id, client.connection->remote_endpoint()};
}

// Announces the session to its host; the viewer hears back only when that fails.
std::optional<ServerToClient> connect_viewer(State& state, const Client& client, to_server::Connect message) {
    if (message.version != protocol_version) return version_refused();
    auto route = read_session_token(message.session_token, state.token_key, now_seconds());
    if (!route.ok()) {
        return error_reply(proto::ErrorCode::InvalidToken, "session token refused: " + route.error().text());
    }
    const auto mode = route->unattended ? proto::SessionMode::Unattended : proto::SessionMode::Attended;
    proto::Bytes32 secret{};
    // libsodium is ready by now, since a successful `read_session_token` has initialised it.
    randombytes_buf(secret.data(), secret.size());
    ClientId host = 0;
    {
        std::lock_guard lock(state.mutex);
        if (const auto found = state.hosts.find(route->target); found != state.hosts.end()) {
            host = found->second;
            // Stored before Incoming is sent, so that even an immediate Accept from the host finds
            // its session. A repeated session ID starts afresh with a new secret and no waiting
            // stream.
            state.sessions.insert_or_assign(route->sid, Session{host, client.id, secret, mode, std::nullopt});
        }
    }
    // The token's text can be moved out here because `route` holds its own copies of the claims.
    to_client::Incoming incoming{
        route->sid, route->subject, mode, state.passed_on(std::move(message.addrs)), secret, std::move(message.session_token)};
    // The viewer hears "offline" both when the host is not registered and when its message could
    // not be queued.
    if (host != 0 && state.send(host, std::move(incoming))) return std::nullopt;
    return error_reply(proto::ErrorCode::Offline, "host offline");
}

ServerToClient request_wake(State& state, const to_server::WakeRequest& message) {
    if (message.version != protocol_version) return version_refused();
    auto wake = read_wake_token(message.wake_token, state.token_key, now_seconds());
    if (!wake.ok())
        return error_reply(proto::ErrorCode::InvalidToken, "wake token refused: " + wake.error().text());
    std::uint32_t helpers = 0;
    // Counts the helpers whose message was queued, not the computers woken: with three listed and
    // two of them reachable the reply says 2. With none reachable it is still WakeSent, with 0.
    for (const std::string& helper : wake->helpers) {
        std::optional<ClientId> host;
        {
            // Locked for the lookup alone, because `send` takes the same mutex.
            std::lock_guard lock(state.mutex);
            if (const auto found = state.hosts.find(helper); found != state.hosts.end()) host = found->second;
        }
        if (host && state.send(*host, to_client::Wake{wake->macs})) ++helpers;
    }
    return to_client::WakeSent{helpers};
}

// Only these three kinds may open a control stream; an empty result makes `open` answer with an
// error.
std::optional<Opening> opening_of(const ClientToServer& message) {
    if (std::holds_alternative<to_server::Register>(message)) return Opening::register_host;
    if (std::holds_alternative<to_server::Connect>(message)) return Opening::connect_viewer;
    if (std::holds_alternative<to_server::WakeRequest>(message)) return Opening::wake_request;
    return std::nullopt;
}

// The answer to the first message of a control stream.
void open(State& state, Client& client, ClientToServer first) {
    const auto opening = opening_of(first);
    if (!opening) {
        state.send(client.id, error_reply(proto::ErrorCode::Internal, "unexpected first message"));
        return;
    }
    // A script replaces normal handling entirely: a scripted Register, for instance, reads no
    // token and adds no entry to `hosts`.
    if (auto script = state.script_for(*opening)) {
        for (ServerToClient& reply : script->replies) state.send(client.id, std::move(reply));
        if (script->end_stream) state.end_control(client.id);
        return;
    }
    std::optional<ServerToClient> reply;
    if (const auto* message = std::get_if<to_server::Register>(&first)) {
        reply = register_host(state, client, *message);
    } else if (auto* connect = std::get_if<to_server::Connect>(&first)) {
        reply = connect_viewer(state, client, std::move(*connect));
    } else {
        // This get cannot fail, because `opening_of` has let through only three kinds and the
        // other two are handled above.
        reply = request_wake(state, std::get<to_server::WakeRequest>(first));
    }
    if (reply) state.send(client.id, std::move(*reply));
}

// A later message of a control stream; only a session's host answers it and
// only its viewer asks for the relay.
void handle(State& state, const Client& client, ClientToServer message) {
    // Answered before the lock below is taken, since `send` locks the mutex too.
    if (std::holds_alternative<to_server::Ping>(message)) {
        state.send(client.id, to_client::Pong{});
        return;
    }
    // Chosen under the lock and sent after it. It stays empty, and the sender hears nothing, when
    // the session is unknown, the client is on the wrong side of it, or the message is of a kind
    // not handled here.
    std::optional<std::pair<ClientId, ServerToClient>> forward;
    {
        std::lock_guard lock(state.mutex);
        if (auto* accept = std::get_if<to_server::Accept>(&message)) {
            const auto found = state.sessions.find(accept->session_id);
            // Only the client that was told of the session may accept it, so another one cannot
            // answer by knowing the ID.
            if (found != state.sessions.end() && found->second.host == client.id) {
                const Session& session = found->second;
                forward.emplace(session.viewer,
                                to_client::PeerInfo{accept->session_id,
                                                    state.announced_host_addrs.value_or(state.passed_on(std::move(accept->addrs))),
                                                    accept->cert_sha256, session.secret, session.mode});
            }
        } else if (auto* reject = std::get_if<to_server::Reject>(&message)) {
            const auto found = state.sessions.find(reject->session_id);
            if (found != state.sessions.end() && found->second.host == client.id) {
                forward.emplace(found->second.viewer,
                                error_reply(proto::ErrorCode::Rejected, std::move(reject->reason)));
                // Comes after the viewer's number has been read from the entry, which this
                // destroys.
                state.sessions.erase(found);
            }
        } else if (auto* relay = std::get_if<to_server::RelayRequest>(&message)) {
            const auto found = state.sessions.find(relay->session_id);
            if (found != state.sessions.end() && found->second.viewer == client.id) {
                forward.emplace(found->second.host, to_client::StartRelay{relay->session_id});
            }
        }
    }
    if (forward) state.send(forward->first, std::move(forward->second));
}

// Pairs the two sides whichever comes first. If host 2 joins, its stream waits in the session;
// when viewer 5 joins, that stream is taken out, the slot is emptied and both are spliced. A later
// join then waits for a new partner.
void join_relay(State& state, const Client& client, const to_server::JoinRelay& join, QuicStream stream) {
    std::optional<QuicStream> partner;
    std::optional<QuicStream> turned_away;
    {
        std::lock_guard lock(state.mutex);
        const auto found = state.sessions.find(join.session_id);
        Session* session = found == state.sessions.end() ? nullptr : &found->second;
        // The checks run in this order because `session` may be null. sodium_memcmp takes the same
        // time wherever the secrets differ.
        const bool admitted =
            session != nullptr && (client.id == session->host || client.id == session->viewer) &&
            sodium_memcmp(join.secret.data(), session->secret.data(), join.secret.size()) == 0;
        if (!admitted) {
            turned_away.emplace(std::move(stream));
        } else if (session->waiting && session->waiting->from != client.id) {
            partner.emplace(std::move(session->waiting->stream));
            session->waiting.reset();
        } else {
            // The same side joining again replaces its earlier stream.
            if (session->waiting) turned_away.emplace(std::move(session->waiting->stream));
            session->waiting = Session::Waiting{client.id, std::move(stream)};
        }
    }
    // Refusing and splicing need no session data, so they run after the mutex is released.
    // `stream` is still whole when `partner` is set, as only the other two branches move it.
    if (turned_away) refuse(std::move(*turned_away));
    if (partner) splice(std::move(*partner), std::move(stream));
}

asio::awaitable<void> serve_stream(std::shared_ptr<State> state, std::shared_ptr<Client> client,
                                   QuicStream stream) {
    auto first = co_await proto::read_msg<ClientToServer>(*stream.recv);
    // A stream that breaks or ends before its first message is dropped without a log entry.
    if (!first.ok() || !*first) co_return;
    // Recorded before it is acted on, so a test that sees a message's effect also finds the
    // message in the log.
    state->record(*client, **first);
    if (const auto* join = std::get_if<to_server::JoinRelay>(&**first)) {
        join_relay(*state, *client, *join, std::move(stream));
        co_return;
    }

    auto [out, queue] = client::make_bounded_queue<ServerToClient>(reply_queue_capacity);
    // A second control stream on the same connection is refused. Relay streams have already
    // branched off above, so a client may open several.
    if (!state->claim_control(*client, std::move(out))) {
        refuse(std::move(stream));
        co_return;
    }
    // Written by a separate coroutine so that reading goes on while a reply waits for the client.
    // It takes the sending half; the receiving half stays here for the loop below.
    client::Runtime::get().spawn("signal replies", write_replies(std::move(stream.send), std::move(queue)));

    open(*state, *client, std::move(**first));
    for (;;) {
        auto next = co_await proto::read_msg<ClientToServer>(*stream.recv);
        if (!next.ok() || !*next) break;
        state->record(*client, **next);
        handle(*state, *client, std::move(**next));
    }
    // The client finished (or broke) its side: finish ours.
    state->end_control(client->id);
}

asio::awaitable<void> serve_client(std::shared_ptr<State> state, std::shared_ptr<Client> client) {
    for (;;) {
        auto stream = co_await client->connection->accept_stream();
        // Accepting fails once the connection is over, which is how the server learns that a
        // client has left.
        if (!stream.ok()) break;
        client::Runtime::get().spawn("signal stream", serve_stream(state, client, std::move(*stream)));
    }
    state->remove_client(*client);
}

asio::awaitable<void> accept_clients(std::shared_ptr<State> state) {
    for (;;) {
        auto connection = co_await state->endpoint.accept();
        if (!connection.ok()) co_return;
        client::Runtime::get().spawn("signal client",
                                     serve_client(state, state->add_client(std::move(*connection))));
    }
}

}  // namespace

Result<std::unique_ptr<SignalServer>> SignalServer::start(Options options) {
    auto identity = proto::Identity::generate();
    if (!identity.ok()) return std::move(identity).error().context("signalling server identity");
    auto config =
        proto::server_config(*identity, proto::alpn_bytes(signal_alpn), std::move(options.transport));
    if (!config.ok()) return std::move(config).error().context("signalling server configuration");
    auto endpoint = client::QuicEndpoint::bind(options.listen, std::move(*config));
    if (!endpoint.ok()) return std::move(endpoint).error().context("signalling server socket");

    // The accept coroutine shares this state, so clients may be served even before the caller
    // receives the server.
    auto state = std::make_shared<State>(std::move(*endpoint), options.token_key, options.loopback_addrs_only);
    client::Runtime::get().spawn("signal accept", accept_clients(state));
    return std::unique_ptr<SignalServer>(new SignalServer(std::move(state), identity->fingerprint()));
}

SignalServer::SignalServer(std::shared_ptr<State> state, proto::Fingerprint fingerprint)
    : state_(std::move(state)), fingerprint_(fingerprint) {}

// Does not wait for the coroutines: each holds its own reference to the state and can finish after
// this object is gone.
SignalServer::~SignalServer() {
    state_->endpoint.close(0, "server stopped");
}

asio::ip::udp::endpoint SignalServer::local_endpoint() const {
    return state_->endpoint.local_endpoint();
}

client::ServerInfo SignalServer::server_info() const {
    const auto local = local_endpoint();
    return {local.address().to_string(), local.port(), proto::to_hex(fingerprint_)};
}

// Applies to Accepts handled from now on; an empty optional goes back to the addresses the host
// sends.
void SignalServer::announce_host_at(std::optional<std::vector<proto::SocketAddr>> addrs) {
    std::lock_guard lock(state_->mutex);
    state_->announced_host_addrs = std::move(addrs);
}

// Affects control streams whose first message is handled later. An empty optional restores normal
// handling.
void SignalServer::script(Opening opening, std::optional<Script> script) {
    std::lock_guard lock(state_->mutex);
    if (script) {
        state_->scripts.insert_or_assign(opening, std::move(*script));
    } else {
        state_->scripts.erase(opening);
    }
}

// True means queued, not yet read by the client.
bool SignalServer::send_to_client(ClientId client, ServerToClient message) {
    ReplySender out = state_->sender_of(client);
    return out && out.try_push(std::move(message)) == client::PushResult::pushed;
}

bool SignalServer::send_to_host(std::string_view remote_id, ServerToClient message) {
    // The lookup and the send lock separately, so a host that leaves in between simply yields
    // false.
    const auto client = host_client(remote_id);
    return client && send_to_client(*client, std::move(message));
}

// Ends the server's sending side only; `serve_stream` goes on reading and recording what the
// client sends.
bool SignalServer::end_control_stream(ClientId client) {
    if (!state_->sender_of(client)) return false;
    state_->end_control(client);
    return true;
}

std::optional<ClientId> SignalServer::host_client(std::string_view remote_id) const {
    std::lock_guard lock(state_->mutex);
    const auto found = state_->hosts.find(remote_id);
    if (found == state_->hosts.end()) return std::nullopt;
    return found->second;
}

// The reference is valid while the server lives. Reading through it needs no other lock, as the
// log does its own locking.
const MessageLog& SignalServer::received() const {
    return state_->log;
}

}  // namespace ov::testing
