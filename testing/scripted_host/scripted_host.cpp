/*
 * Plays the host's part towards a server and a viewer as its options say, and records what arrives
 * for a test to wait on. start() binds one endpoint, dials the server from it, registers, and only
 * then spawns the loops that read the server's messages and accept direct connections. A viewer's
 * stream, direct or relayed, ends up in serve_peer(), which answers the Hello and publishes the
 * session that the sending methods write to. The tasks and the test's thread share one State: what
 * the tasks record changes in update(), under its mutex, which wakes those blocked in wait().
 */
#include "testing/scripted_host/scripted_host.hpp"

#include <asio/ip/address_v4.hpp>
#include <asio/ip/udp.hpp>

#include <optional>
#include <utility>
#include <variant>

#include "client/lib/runtime.hpp"
#include "client/net/quic_endpoint.hpp"
#include "client/net/server_link.hpp"
#include "proto/crypto/session_keys.hpp"
#include "proto/crypto/x25519.hpp"
#include "proto/framing/framing.hpp"
#include "proto/tls/identity.hpp"
#include "proto/tls/quic_tls_config.hpp"

namespace ov::testing {

namespace to_client = proto::to_client;
namespace to_server = proto::to_server;
namespace to_host = proto::to_host;
namespace to_viewer = proto::to_viewer;

namespace {

constexpr std::string_view peer_alpn = "ov-peer/1";

// Runs `task` on the engine runtime and waits for it; results without a
// default value are fine.
template <class T>
Result<T> run(asio::awaitable<Result<T>> task) {
    // The optional gives block_on a type that has a default value even where Result<T> has none.
    // The lambda captures nothing and takes the task as a parameter, so the coroutine's own frame
    // holds it. An error of block_on itself is returned before the task's result is looked at.
    auto wrapped = [](asio::awaitable<Result<T>> inner) -> asio::awaitable<std::optional<Result<T>>> {
        co_return co_await std::move(inner);
    };
    auto done = client::Runtime::get().block_on(wrapped(std::move(task)));
    if (!done.ok()) return std::move(done).error();
    return std::move(**done);
}

// The host's half of an established session.
struct Session {
    std::unique_ptr<proto::SendStream> send;
    // Empty when no keys were agreed, after an answer other than a proper host key; send() then
    // refuses.
    std::optional<proto::Sealer> sealer;
    // The viewer's side, held unread with `stops_reading`.
    std::unique_ptr<proto::RecvStream> unread{};
};

}  // namespace

// Held by shared_ptr in every task as well as in the ScriptedHost, so a task that ends after the
// host still finds it alive.
struct ScriptedHost::State {
    ScriptedHostOptions options;
    proto::SecretKey identity_secret;
    proto::Fingerprint fingerprint{};
    // Used both to dial the server and to accept viewers.
    std::shared_ptr<client::QuicEndpoint> endpoint;
    // Takes the datagrams sent to the silent address and never reads them.
    std::optional<asio::ip::udp::socket> silent;
    client::QueueSender<proto::ClientToServer> to_server;
    std::shared_ptr<proto::RecvStream> from_server;
    std::shared_ptr<client::QuicConnection> server_connection;
    std::shared_ptr<client::QuicConnection> direct;  // the viewer's latest

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::optional<to_client::Incoming> incoming;
    std::optional<HelloSeen> hello;
    std::optional<std::string> code;
    std::shared_ptr<Session> session;
    // Opened messages of all sessions, in the order they were stored; never cleared.
    std::vector<Arrival> received;
    bool viewer_gone = false;
    bool direct_closed = false;
    std::vector<std::vector<proto::MacAddress>> wakes;

    // `ready` runs with the mutex held, so it may read the fields directly but must not call
    // update() or wait(), which would lock the same mutex again. Gives false when the limit passes
    // with `ready` still false.
    template <class Pred>
    bool wait(std::chrono::milliseconds limit, Pred ready) const {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, ready);
    }

    // `change` runs under the mutex and must not block; the waiting threads are woken after it is
    // released. Callers also use it just to copy a field out.
    template <class F>
    void update(F change) {
        {
            std::lock_guard lock(mutex);
            change();
        }
        changed.notify_all();
    }
};

namespace {

using State = ScriptedHost::State;

to_server::Accept accept_message(const State& state, const to_client::Incoming& incoming) {
    to_server::Accept accept{incoming.session_id, state.fingerprint, {}};
    // Inverts every bit of the first byte, so that the pin is sure to differ from the
    // certificate's: 0x3c becomes 0xc3.
    if (state.options.wrong_pin) accept.cert_sha256[0] ^= 0xff;
    // The silent address takes the place of the endpoint's, even with `no_addresses` set. At most
    // one address is announced.
    if (state.silent) {
        accept.addrs.emplace_back(asio::ip::address_v4::loopback(), state.silent->local_endpoint().port());
    } else if (!state.options.no_addresses) {
        accept.addrs.emplace_back(asio::ip::address_v4::loopback(), state.endpoint->local_endpoint().port());
    }
    return accept;
}

// Reads frames until the viewer's side ends, keeping the stream open.
asio::awaitable<void> drain(std::shared_ptr<State> state, std::unique_ptr<proto::RecvStream> recv) {
    for (;;) {
        auto frame = co_await proto::read_frame(*recv);
        // A read error counts as the viewer's end, just as a clean end does.
        if (!frame.ok() || !*frame) break;
    }
    state->update([&] { state->viewer_gone = true; });
}

// Stores each message that opens, until the stream ends or fails. A result that is neither a
// message nor the end is passed over, and reading goes on.
asio::awaitable<void> read_sealed(std::shared_ptr<State> state, std::unique_ptr<proto::RecvStream> recv,
                                  proto::Opener opener) {
    for (;;) {
        auto read = co_await proto::read_sealed_tolerant<proto::ViewerToHost>(*recv, opener);
        if (!read.ok() || std::holds_alternative<proto::StreamEnded>(*read)) break;
        if (auto* message = std::get_if<proto::ViewerToHost>(&*read)) {
            state->update([&] {
                state->received.push_back({ScriptedHost::Clock::now(), std::move(*message)});
            });
        }
    }
    state->update([&] { state->viewer_gone = true; });
}

// What a misbehaving host answers to the Hello; none for silence.
std::optional<proto::HostToViewer> misbehaving_answer(const ScriptedHostOptions& options) {
    // `host_key` never gets here from serve_peer(), which handles it first, so an empty result
    // there means silence.
    switch (options.answer) {
        case HelloAnswer::zero_key:
            return to_viewer::HostKey{};
        case HelloAnswer::closed:
            return to_viewer::Closed{options.closed_reason};
        case HelloAnswer::frame:
            return to_viewer::Frame{};
        case HelloAnswer::host_key:
        case HelloAnswer::silence:
            break;
    }
    return std::nullopt;
}

// Serves one viewer's stream, whichever way it came. The first message must be a Hello; anything
// else ends the coroutine and drops both halves of the stream.
asio::awaitable<void> serve_peer(std::shared_ptr<State> state, std::unique_ptr<proto::SendStream> send,
                                 std::unique_ptr<proto::RecvStream> recv, bool direct) {
    auto first = co_await proto::read_msg<proto::ViewerToHost>(*recv);
    if (!first.ok() || !*first) co_return;
    // Points into `first`, which the coroutine's frame keeps alive across the co_awaits below.
    const auto* hello = std::get_if<to_host::Hello>(&**first);
    if (hello == nullptr) co_return;
    state->update([&] {
        // Only recorded, for the test to check: a Hello with the wrong session or secret is
        // answered all the same. Without an Incoming it is false.
        const bool matches = state->incoming && hello->session_id == state->incoming->session_id &&
                             hello->secret == state->incoming->secret;
        state->hello = ScriptedHost::HelloSeen{*hello, matches, direct};
    });

    // Every message is built before its co_await: GCC 12 may destroy
    // temporaries of a co_await expression twice.
    if (state->options.answer == HelloAnswer::host_key) {
        const proto::SecretKey ephemeral = proto::generate_secret();
        const proto::HostToViewer host_key = to_viewer::HostKey{proto::public_key(ephemeral)};
        // Goes out unsealed, as the sealer comes only from the keys derived after it.
        if (!(co_await proto::write_msg(*send, host_key)).ok()) co_return;
        auto keys = proto::host_keys(state->identity_secret, ephemeral, hello->viewer_key, hello->session_id);
        if (!keys.ok()) co_return;
        auto session = std::make_shared<Session>(Session{std::move(send), std::move(keys->sealer)});
        // The stream is parked in the session, not dropped, so it stays open with nobody reading
        // it. `session->unread` then decides below, since `recv` has been moved from.
        if (state->options.stops_reading) session->unread = std::move(recv);
        // Session and code appear in one step, so once wait_code() succeeds, send() finds the
        // session without waiting. A later viewer's session replaces this one.
        state->update([&] {
            state->session = session;
            state->code = keys->code;
        });
        if (!session->unread) co_await read_sealed(state, std::move(recv), std::move(keys->opener));
        co_return;
    }
    if (const std::optional<proto::HostToViewer> answer = misbehaving_answer(state->options)) {
        (void)co_await proto::write_msg(*send, *answer);
    }
    // A session without a sealer: send_raw() and finish() work on it, send() does not. It is
    // published after the answer is written, so the test's bytes follow the answer.
    state->update([&] {
        state->session = std::make_shared<Session>(Session{std::move(send), std::nullopt});
    });
    co_await drain(state, std::move(recv));
}

// Opens another stream on the server's connection and names the session on it with JoinRelay. The
// same stream then carries the viewer's messages, so it is served just like a direct one.
asio::awaitable<void> join_relay(std::shared_ptr<State> state, to_client::Incoming incoming) {
    auto stream = co_await state->server_connection->open_stream();
    if (!stream.ok()) co_return;
    const proto::ClientToServer join = to_server::JoinRelay{incoming.session_id, incoming.secret};
    auto joined = co_await proto::write_msg(*stream->send, join);
    if (!joined.ok()) co_return;
    co_await serve_peer(state, std::move(stream->send), std::move(stream->recv), false);
}

asio::awaitable<void> control_loop(std::shared_ptr<State> state) {
    for (;;) {
        auto read = co_await proto::read_msg<proto::ServerToClient>(*state->from_server);
        if (!read.ok() || !*read) co_return;
        if (auto* incoming = std::get_if<to_client::Incoming>(&**read)) {
            // Only the latest Incoming is kept; accept(), reject() and the relay join all use that
            // one.
            state->update([&] { state->incoming = *incoming; });
            // Otherwise the test itself decides, with accept() or reject().
            if (state->options.auto_accept) {
                proto::ClientToServer accept = accept_message(*state, *incoming);
                co_await state->to_server.async_push(std::move(accept));
            }
        } else if (auto* wake = std::get_if<to_client::Wake>(&**read)) {
            state->update([&] { state->wakes.push_back(wake->macs); });
        } else if (std::holds_alternative<to_client::StartRelay>(**read)) {
            std::optional<to_client::Incoming> incoming;
            // Copied out under the mutex; a StartRelay with no Incoming before it is ignored. The
            // join is spawned, not awaited, so that this loop keeps reading the server's messages
            // while the relayed session lasts.
            state->update([&] { incoming = state->incoming; });
            if (incoming)
                client::Runtime::get().spawn("scripted relay join", join_relay(state, std::move(*incoming)));
        }
    }
}

asio::awaitable<void> watch_direct(std::shared_ptr<State> state,
                                   std::shared_ptr<client::QuicConnection> connection) {
    (void)co_await connection->closed();
    // Set for any direct connection that ends, also one this host closed itself, and never set
    // back.
    state->update([&] { state->direct_closed = true; });
}

asio::awaitable<void> accept_loop(std::shared_ptr<State> state) {
    for (;;) {
        auto connection = co_await state->endpoint->accept();
        if (!connection.ok()) co_return;
        // Watched before anything else is done with it, so that a connection closed just below is
        // noticed too.
        client::Runtime::get().spawn("scripted direct watch", watch_direct(state, *connection));
        state->update([&] { state->direct = *connection; });
        if (state->options.closes_direct) {
            (*connection)->close(0, "no room");
            continue;
        }
        // One stream is served per connection. Serving is spawned, so a long session does not hold
        // up the next connection.
        auto stream = co_await (*connection)->accept_stream();
        if (!stream.ok()) continue;
        client::Runtime::get().spawn(
            "scripted peer", serve_peer(state, std::move(stream->send), std::move(stream->recv), true));
    }
}

// Must finish before control_loop() starts, as both read from `from_server`. The server's first
// message has to be Registered; a read error, an ended stream or another message makes start()
// fail.
asio::awaitable<Result<to_client::Registered>> register_host(std::shared_ptr<State> state) {
    proto::ClientToServer registration = to_server::Register{4, state->options.device_token, {}};
    if (!co_await state->to_server.async_push(std::move(registration))) {
        co_return Error("the server link's writer is gone");
    }
    auto read = co_await proto::read_msg<proto::ServerToClient>(*state->from_server);
    if (!read.ok()) co_return std::move(read).error();
    if (!*read || !std::holds_alternative<to_client::Registered>(**read)) co_return Error("not registered");
    co_return std::get<to_client::Registered>(std::move(**read));
}

}  // namespace

Result<std::unique_ptr<ScriptedHost>> ScriptedHost::start(const client::ServerInfo& server,
                                                          ScriptedHostOptions options) {
    // Two identities are made: this one is for TLS, and its fingerprint is what the host announces
    // in Accept; `key` below goes into the session keys and is kept by the ScriptedHost.
    auto identity = proto::Identity::generate();
    if (!identity.ok()) return std::move(identity).error();
    auto config = proto::server_config(*identity, proto::alpn_bytes(peer_alpn), options.transport);
    if (!config.ok()) return std::move(config).error();
    // Port 0 lets the system pick a free one, which local_endpoint() then tells. `options` is
    // still needed here and is moved into the state only afterwards.
    auto endpoint = client::QuicEndpoint::bind({options.listen, 0}, std::move(*config));
    if (!endpoint.ok()) return std::move(endpoint).error();

    client::IdentityKey key = client::generate_identity_key();
    auto state = std::make_shared<State>();
    state->options = std::move(options);
    state->identity_secret = key.secret;
    state->fingerprint = identity->fingerprint();
    state->endpoint = std::make_shared<client::QuicEndpoint>(std::move(*endpoint));
    // Bound but never read, so datagrams sent there vanish; a closed port could answer with an
    // ICMP error and end the viewer's attempt early.
    if (state->options.silent_address) {
        std::error_code failed;
        state->silent.emplace(client::Runtime::get().io());
        state->silent->open(asio::ip::udp::v4(), failed);
        if (!failed) state->silent->bind({asio::ip::address_v4::loopback(), 0}, failed);
        if (failed) return Error("silent address", Error(failed.message()));
    }

    // Endpoint and server are parameters, not captures: a coroutine copies its parameters into its
    // frame, while captures would live only as long as the lambda.
    auto dial = [](std::shared_ptr<client::QuicEndpoint> endpoint,
                   client::ServerInfo server) -> asio::awaitable<Result<client::ServerLink>> {
        co_return co_await client::connect_server(*endpoint, server);
    };
    auto link = run(dial(state->endpoint, server));
    if (!link.ok()) return std::move(link).error();
    state->to_server = std::move(link->sender);
    state->from_server = std::move(link->recv);
    state->server_connection = std::move(link->connection);

    auto registered = run(register_host(state));
    if (!registered.ok()) return std::move(registered).error();

    // The loops start last, with the state filled in, so they read its set-up fields without the
    // mutex. A failure before this point leaves no loop running.
    client::Runtime::get().spawn("scripted host control", control_loop(state));
    client::Runtime::get().spawn("scripted host accept", accept_loop(state));
    return std::make_unique<ScriptedHost>(std::move(state), std::move(key));
}

ScriptedHost::ScriptedHost(std::shared_ptr<State> state, client::IdentityKey identity)
    : state_(std::move(state)), identity_(std::move(identity)) {}

// Gives up the sender and closes the endpoint, but does not wait for the tasks, which keep the
// state alive through their own pointers.
ScriptedHost::~ScriptedHost() {
    state_->to_server.reset();
    state_->endpoint->close(0, "host stopped");
}

asio::ip::udp::endpoint ScriptedHost::local_endpoint() const {
    return state_->endpoint->local_endpoint();
}

// True at once when one has come before, since the field is never cleared; it does not wait for a
// new one.
bool ScriptedHost::wait_incoming(std::chrono::milliseconds limit) {
    return state_->wait(limit, [&] { return state_->incoming.has_value(); });
}

// The Incoming is copied first, so that the push, which may block, runs without the mutex. False
// when none has come or the push fails.
bool ScriptedHost::accept() {
    std::optional<to_client::Incoming> incoming;
    state_->update([&] { incoming = state_->incoming; });
    return incoming && state_->to_server.push_blocking(accept_message(*state_, *incoming));
}

bool ScriptedHost::reject(const std::string& reason) {
    std::optional<to_client::Incoming> incoming;
    state_->update([&] { incoming = state_->incoming; });
    return incoming && state_->to_server.push_blocking(to_server::Reject{incoming->session_id, reason});
}

std::optional<ScriptedHost::HelloSeen> ScriptedHost::wait_hello(std::chrono::milliseconds limit) {
    if (!state_->wait(limit, [&] { return state_->hello.has_value(); })) return std::nullopt;
    // wait() has released the mutex, so it is taken again for the copy. A newer Hello may have
    // replaced the one waited for, but the field is never emptied.
    std::lock_guard lock(state_->mutex);
    return state_->hello;
}

// Gives the first wake on every call and does not remove it: after wakes A and B, two calls both
// give A.
std::optional<std::vector<proto::MacAddress>> ScriptedHost::wait_wake(std::chrono::milliseconds limit) {
    if (!state_->wait(limit, [&] { return !state_->wakes.empty(); })) return std::nullopt;
    std::lock_guard lock(state_->mutex);
    return state_->wakes.front();
}

// A code exists only after a proper host key was sent and the keys derived; with any other answer
// this waits out the limit.
std::optional<std::string> ScriptedHost::wait_code(std::chrono::milliseconds limit) {
    if (!state_->wait(limit, [&] { return state_->code.has_value(); })) return std::nullopt;
    std::lock_guard lock(state_->mutex);
    return state_->code;
}

namespace {

// Waits up to 5 seconds for a session; null when none came, which the callers check. The shared
// pointer keeps the session alive during a write even when a later viewer replaces it.
std::shared_ptr<Session> established(State& state) {
    state.wait(std::chrono::seconds(5), [&] { return state.session != nullptr; });
    std::lock_guard lock(state.mutex);
    return state.session;
}

}  // namespace

// Blocks until the sealed message is written or fails. False also for a session without keys.
bool ScriptedHost::send(proto::HostToViewer message) {
    auto session = established(*state_);
    if (!session || !session->sealer) return false;
    auto write = [](std::shared_ptr<Session> session,
                    proto::HostToViewer message) -> asio::awaitable<Result<void>> {
        co_return co_await proto::write_sealed(*session->send, *session->sealer, message);
    };
    auto written = run(write(session, std::move(message)));
    return written.ok();
}

// Writes the bytes as they are, past the sealer, so it needs no agreed keys and can send what
// send() never would.
bool ScriptedHost::send_raw(std::vector<std::uint8_t> bytes) {
    auto session = established(*state_);
    if (!session) return false;
    auto write = [](std::shared_ptr<Session> session,
                    std::vector<std::uint8_t> bytes) -> asio::awaitable<Result<void>> {
        co_return co_await session->send->write_all(std::move(bytes));
    };
    auto written = run(write(session, std::move(bytes)));
    return written.ok();
}

// Ends only the host's sending side; what the viewer sends is still read and recorded.
bool ScriptedHost::finish() {
    auto session = established(*state_);
    if (!session) return false;
    auto end = [](std::shared_ptr<Session> session) -> asio::awaitable<Result<void>> {
        co_return co_await session->send->finish();
    };
    auto finished = run(end(session));
    return finished.ok();
}

// Closes the latest direct connection. The pointer is kept afterwards, so true says only that
// there has been one, not that it was still open.
bool ScriptedHost::close_direct(std::uint64_t code, const std::string& reason) {
    std::shared_ptr<client::QuicConnection> direct;
    state_->update([&] { direct = state_->direct; });
    if (!direct) return false;
    direct->close(code, reason);
    return true;
}

std::optional<std::vector<proto::ViewerToHost>> ScriptedHost::wait_received(
    const Match& match, std::size_t count, std::chrono::milliseconds limit) const {
    std::vector<proto::ViewerToHost> found;
    // Runs under the mutex at each wake and counts from the start, so `found` is cleared to keep
    // earlier matches from counting twice. With a count of 2 and matches at positions 0, 3 and 5
    // it gives those at 0 and 3; a count of 0 succeeds at once with an empty list.
    auto enough = [&] {
        found.clear();
        for (const Arrival& arrival : state_->received) {
            if (found.size() == count) break;
            if (match(arrival.message)) found.push_back(arrival.message);
        }
        return found.size() == count;
    };
    if (!state_->wait(limit, enough)) return std::nullopt;
    return found;
}

std::vector<ScriptedHost::Arrival> ScriptedHost::received() const {
    std::lock_guard lock(state_->mutex);
    return state_->received;
}

// Set when a stream being read ends. With `stops_reading` and a proper host key nothing reads the
// viewer's side, so that session never sets it.
bool ScriptedHost::wait_viewer_gone(std::chrono::milliseconds limit) const {
    return state_->wait(limit, [&] { return state_->viewer_gone; });
}

// Stays true after the first direct connection to end; a relayed session does not count.
bool ScriptedHost::wait_direct_closed(std::chrono::milliseconds limit) const {
    return state_->wait(limit, [&] { return state_->direct_closed; });
}

}  // namespace ov::testing
