/*
 * Plays the viewer's end of a session from a test thread: blocking calls run coroutines on the
 * engine runtime, while two spawned readers decode what the server and the host send into inboxes
 * the test waits on. Both sides work on one shared State, which each reader keeps alive through
 * its own shared pointer. The order of calls matters: a session stream must be opened, directly or
 * by relay, before any plain write, and finish_handshake must have succeeded before any sealed
 * one, because it creates the sealer and starts the host reader.
 */
#include "testing/scripted_viewer/scripted_viewer.hpp"

#include <asio/ip/address_v4.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <variant>

#include "client/lib/runtime.hpp"
#include "client/net/quic_endpoint.hpp"
#include "client/net/server_link.hpp"
#include "proto/crypto/session_keys.hpp"
#include "proto/framing/framing.hpp"
#include "proto/tls/quic_tls_config.hpp"

namespace ov::testing {
namespace {

using client::Runtime;

constexpr std::uint16_t protocol_version = 4;

// What one side heard, for a test thread to wait on.
template <class T>
class Inbox {
public:
    // Wakes every waiter, because take and wait_end share the condition variable but wait for
    // different things; waking just one could pick the thread this change doesn't concern.
    void add(T value) {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(value));
        }
        changed_.notify_all();
    }
    // Leaves the queued items in place, so messages that came before the end can still be taken
    // after it.
    void end(std::string how) {
        {
            std::lock_guard lock(mutex_);
            ended_ = std::move(how);
        }
        changed_.notify_all();
    }
    // Looks at the queue alone: an item already there is returned at once, while an ended but
    // empty inbox still waits out the whole limit.
    std::optional<T> take(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, limit, [&] { return !items_.empty(); })) return std::nullopt;
        T value = std::move(items_.front());
        items_.pop_front();
        return value;
    }
    // Copies the ending instead of consuming it, so asking again gives the same answer.
    std::optional<std::string> wait_end(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, limit, [&] { return ended_.has_value(); })) return std::nullopt;
        return ended_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<T> items_;
    std::optional<std::string> ended_;
};

}  // namespace

// Shared by the test thread and the runtime's coroutines. The link is filled before the server
// reader starts, and the session streams before the host reader does, so neither finds a null
// stream.
struct ScriptedViewer::State {
    explicit State(client::QuicEndpoint endpoint) : endpoint(std::move(endpoint)) {}

    client::QuicEndpoint endpoint;
    client::ServerLink link;
    client::IdentityKey key = client::generate_identity_key();
    Inbox<proto::ServerToClient> from_server;

    // Stays null on a relayed session, which is why its users check it first.
    std::shared_ptr<client::QuicConnection> peer;  // the direct connection, if any
    std::unique_ptr<proto::SendStream> send;
    std::unique_ptr<proto::RecvStream> recv;
    std::optional<proto::Sealer> sealer;
    Inbox<proto::HostToViewer> from_host;
    // Atomic, like the pause below, because the test thread sets it while the host reader is
    // running.
    std::atomic<bool> hang_up_on_closed{false};
    // How long the session reader waits before each read, in milliseconds;
    // negative: it reads no more.
    std::atomic<std::int64_t> read_pause_ms{0};
};

namespace {

// Takes the shared pointer by value so that the coroutine's frame owns State across every
// suspension. A failed read or an ended stream just stops the loop; the inbox isn't told, so later
// waits on it run into their limit.
asio::awaitable<void> read_server(std::shared_ptr<ScriptedViewer::State> state) {
    for (;;) {
        auto message = co_await proto::read_msg<proto::ServerToClient>(*state->link.recv);
        if (!message.ok() || !*message) co_return;
        state->from_server.add(std::move(**message));
    }
}

// Waits as long as the test wants the reader to wait before its next read;
// false when it wants no more reads. The stream then stays open, unread: the
// host's bytes wait in it.
asio::awaitable<bool> pause_before_read(const ScriptedViewer::State& state) {
    // Loaded once per round, so a change made during a pause or a pending read counts from the
    // next round on.
    const std::int64_t pause = state.read_pause_ms.load();
    // This ends the reader without marking the inbox as ended, so wait_host_gone doesn't mistake a
    // viewer that stopped reading for a host that left.
    if (pause < 0) co_return false;
    if (pause > 0) {
        asio::steady_timer timer(co_await asio::this_coro::executor, ScriptedViewer::Millis(pause));
        co_await timer.async_wait(asio::use_awaitable);
    }
    co_return true;
}

asio::awaitable<void> read_host(std::shared_ptr<ScriptedViewer::State> state, proto::Opener opener) {
    while (co_await pause_before_read(*state)) {
        auto read = co_await proto::read_sealed_tolerant<proto::HostToViewer>(*state->recv, opener);
        if (!read.ok()) {
            state->from_host.end(read.error().text());
            co_return;
        }
        if (std::holds_alternative<proto::StreamEnded>(*read)) {
            state->from_host.end("");
            co_return;
        }
        auto* message = std::get_if<proto::HostToViewer>(&*read);
        // A read that gave neither an end nor a message is passed over, and the session goes on.
        if (message == nullptr) continue;
        // The close has to come before the add below: once the test can take the message, the
        // connection has already been told to close. On a relayed session the flag changes
        // nothing.
        if (state->hang_up_on_closed && std::holds_alternative<proto::to_viewer::Closed>(*message) &&
            state->peer) {
            state->peer->close(0, "");
        }
        state->from_host.add(std::move(*message));
    }
}

// Runs `task` on the engine runtime from the test's thread; none when the
// task itself failed.
template <class T>
std::optional<T> run(asio::awaitable<T> task) {
    // Captures nothing and takes the task as a parameter, so the coroutine's frame owns it. The
    // result has two layers: an empty optional means the task itself broke down, while an
    // operation's own error travels inside T, so callers check both.
    auto wrapped = [](asio::awaitable<T> inner) -> asio::awaitable<std::optional<T>> {
        co_return co_await std::move(inner);
    };
    auto outcome = Runtime::get().block_on(wrapped(std::move(task)));
    if (!outcome.ok()) return std::nullopt;
    return std::move(*outcome);
}

bool written(const std::optional<Result<void>>& outcome) {
    return outcome && outcome->ok();
}

const Error task_failed("the task failed on the runtime");

}  // namespace

Result<std::unique_ptr<ScriptedViewer>> ScriptedViewer::connect(const client::ServerInfo& server) {
    // Port 0 lets the system pick a free port, so several viewers can run side by side.
    auto endpoint = client::QuicEndpoint::bind(proto::SocketAddr(asio::ip::address_v4::loopback(), 0));
    if (!endpoint.ok()) return std::move(endpoint).error();
    auto state = std::make_shared<State>(std::move(*endpoint));
    auto link = run(client::connect_server(state->endpoint, server));
    if (!link) return task_failed;
    if (!link->ok()) return std::move(*link).error();
    // Must come before the spawn, since the reader dereferences the link's receive stream as soon
    // as it runs.
    state->link = std::move(**link);
    Runtime::get().spawn("scripted viewer's server reader", read_server(state));
    return std::make_unique<ScriptedViewer>(std::move(state));
}

ScriptedViewer::ScriptedViewer(std::shared_ptr<State> state) : state_(std::move(state)) {}

ScriptedViewer::~ScriptedViewer() {
    // The connections are closed before the endpoint that carries them.
    if (state_->peer) state_->peer->close(0, "");
    state_->link.connection->close(0, "");
    state_->endpoint.close(0, "");
}

const client::IdentityKey& ScriptedViewer::key() const {
    return state_->key;
}

// True means the request was queued on the link, not that the server has answered it.
bool ScriptedViewer::ask(std::string session_token) {
    return state_->link.sender.try_push(proto::to_server::Connect{
               protocol_version, std::move(session_token), {}}) == client::PushResult::pushed;
}

std::optional<proto::to_client::PeerInfo> ScriptedViewer::wait_peer_info(Millis limit) {
    // Messages of other types are taken out and dropped. Each take gets the full limit: with 1000
    // ms and an unrelated message after 900, the wait can last 1900 ms.
    while (auto message = state_->from_server.take(limit)) {
        if (auto* info = std::get_if<proto::to_client::PeerInfo>(&*message)) return std::move(*info);
    }
    return std::nullopt;
}

Result<void> ScriptedViewer::open_direct(const proto::to_client::PeerInfo& info,
                                         std::shared_ptr<const proto::TransportConfig> transport) {
    if (info.host_addrs.empty()) return Error("the host gave no address");
    auto config =
        proto::client_config(info.cert_sha256, proto::alpn_bytes("ov-peer/1"), std::move(transport));
    if (!config.ok()) return std::move(config).error();
    // Everything the coroutine needs comes in as a parameter, so its frame owns it all and nothing
    // depends on the caller's locals.
    auto dial = [](std::shared_ptr<State> state, proto::SocketAddr target,
                   std::shared_ptr<const proto::ClientConfig> config) -> asio::awaitable<Result<void>> {
        std::string server_name = "orvane";
        auto connection = co_await state->endpoint.connect(target, std::move(config), std::move(server_name));
        if (!connection.ok()) co_return std::move(connection).error();
        // Stored before the stream is opened, so that if opening fails the destructor still closes
        // the connection.
        state->peer = *connection;
        auto stream = co_await state->peer->open_stream();
        if (!stream.ok()) co_return std::move(stream).error();
        state->send = std::move(stream->send);
        state->recv = std::move(stream->recv);
        co_return Result<void>();
    };
    auto opened = run(dial(state_, info.host_addrs.front(), std::move(*config)));
    if (!opened) return task_failed;
    return std::move(*opened);
}

// Leaves the session streams set just as open_direct does, so every later call works the same on
// either path; here they run over the server connection.
Result<void> ScriptedViewer::open_relay(const proto::to_client::PeerInfo& info) {
    (void)state_->link.sender.try_push(proto::to_server::RelayRequest{info.session_id});
    auto join = [](std::shared_ptr<State> state,
                   proto::ClientToServer join) -> asio::awaitable<Result<void>> {
        auto stream = co_await state->link.connection->open_stream();
        if (!stream.ok()) co_return std::move(stream).error();
        state->send = std::move(stream->send);
        state->recv = std::move(stream->recv);
        co_return co_await proto::write_msg(*state->send, join);
    };
    auto joined = run(join(state_, proto::to_server::JoinRelay{info.session_id, info.secret}));
    if (!joined) return task_failed;
    return std::move(*joined);
}

proto::to_host::Hello ScriptedViewer::hello(const proto::to_client::PeerInfo& info,
                                            std::vector<proto::VideoCodec> codecs) const {
    return {info.session_id, info.secret, state_->key.public_key, std::move(codecs)};
}

bool ScriptedViewer::send_plain(const proto::ViewerToHost& message) {
    return written(run(proto::write_msg(*state_->send, message)));
}

bool ScriptedViewer::send_raw(std::vector<std::uint8_t> bytes) {
    return written(run(state_->send->write_all(std::move(bytes))));
}

Result<std::string> ScriptedViewer::finish_handshake(const proto::PublicKey& host_identity,
                                                     const std::string& session_id) {
    // Three layers to peel off in order: the runtime's optional, the read's Result, then an
    // optional that is empty when the stream ended. Only after that is the message's type looked
    // at.
    auto read = run(proto::read_msg<proto::HostToViewer>(*state_->recv));
    if (!read) return task_failed;
    if (!read->ok()) return std::move(*read).error();
    if (!**read) return Error("the host ended the stream");
    auto* host_key = std::get_if<proto::to_viewer::HostKey>(&***read);
    if (host_key == nullptr) return Error("the host's first message is not HostKey");
    auto keys = proto::viewer_keys(state_->key.secret, host_identity, host_key->key, session_id);
    if (!keys.ok()) return std::move(keys).error();
    state_->sealer.emplace(std::move(keys->sealer));
    // From here on the receive stream belongs to the host reader, which also owns the opener;
    // nothing else should read from it.
    Runtime::get().spawn("scripted viewer's session reader", read_host(state_, std::move(keys->opener)));
    return keys->code;
}

bool ScriptedViewer::send(const proto::ViewerToHost& message) {
    return written(run(proto::write_sealed(*state_->send, *state_->sealer, message)));
}

namespace {

// A sealed body, framed; `tamper` changes its last bit.
std::optional<std::vector<std::uint8_t>> sealed_frame(proto::Sealer& sealer,
                                                      std::span<const std::uint8_t> plaintext, bool tamper) {
    auto sealed = sealer.seal(plaintext);
    if (!sealed.ok()) return std::nullopt;
    // Flips one bit and keeps the length, so a last byte of 0x5a becomes 0x5b and the frame around
    // the body stays well formed.
    if (tamper) sealed->back() ^= 0x01;
    // Reserves the header's room ahead of the sealed body, in the same buffer that goes to
    // write_frame.
    sealed->insert(sealed->begin(), proto::frame_header_size, 0);
    return std::move(*sealed);
}

}  // namespace

bool ScriptedViewer::send_tampered(const proto::ViewerToHost& message) {
    auto frame = sealed_frame(*state_->sealer, proto::encode(message), true);
    return frame && written(run(proto::write_frame(*state_->send, std::move(*frame))));
}

bool ScriptedViewer::send_sealed_bytes(std::span<const std::uint8_t> plaintext) {
    auto frame = sealed_frame(*state_->sealer, plaintext, false);
    return frame && written(run(proto::write_frame(*state_->send, std::move(*frame))));
}

bool ScriptedViewer::finish() {
    return written(run(state_->send->finish()));
}

// An interval of zero goes back to reading without a pause. Once the reader has left its loop
// after stop_reading, no interval restarts it.
void ScriptedViewer::read_every(Millis interval) {
    state_->read_pause_ms = interval.count();
}

void ScriptedViewer::stop_reading() {
    state_->read_pause_ms = -1;
}

void ScriptedViewer::ask_host_to_stop_sending() {
    state_->recv->stop(0);
}

void ScriptedViewer::hang_up_on_closed() {
    state_->hang_up_on_closed = true;
}

std::optional<std::size_t> ScriptedViewer::send_until_host_stops_taking(const proto::ViewerToHost& message,
                                                                        std::size_t backlog, Millis limit) {
    using Clock = std::chrono::steady_clock;
    // How long the bytes that wait must all stay unsent.
    constexpr Millis still_for{500};
    const auto give_up = Clock::now() + limit;
    const std::shared_ptr<const proto::SendProgress> progress = state_->send->progress();
    std::size_t sent = 0;
    while (Clock::now() < give_up) {
        // Loaded before the written count: both only grow, so the subtraction below can't go under
        // zero. With 130000 bytes sent, 200000 written and a backlog of 65536, 70000 wait, which
        // is enough to start the stillness check.
        const std::uint64_t handed_over = progress->sent.load();
        if (progress->written.load() - handed_over >= backlog) {
            std::this_thread::sleep_for(still_for);
            // If any byte left during the sleep, the host is still granting credit, so the loop
            // measures again before sending more. The result counts messages, not bytes.
            if (progress->sent.load() == handed_over) return sent;
            continue;
        }
        if (!send(message)) return std::nullopt;
        ++sent;
    }
    return std::nullopt;
}

std::optional<proto::HostToViewer> ScriptedViewer::next(Millis limit) {
    return state_->from_host.take(limit);
}

std::optional<std::string> ScriptedViewer::wait_host_gone(Millis limit) {
    return state_->from_host.wait_end(limit);
}

std::string ScriptedViewer::wait_connection_closed() {
    if (!state_->peer) return "no direct connection";
    // Has no time limit: it blocks the test thread until the connection closes.
    auto why = run(state_->peer->closed());
    return why ? why->text() : task_failed.text();
}

}  // namespace ov::testing
