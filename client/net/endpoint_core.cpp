/*
 * Carries many QUIC connections over one UDP socket, with all shared state touched on one strand
 * and so without locks. A received datagram goes to the connection its destination ID routes to;
 * on a server, one without a route is put to the handshake gate and may open a connection. Such a
 * connection waits in handshaking_, moves to accepted_ when established is called, and leaves
 * through accept. finished takes a connection out of every container, which is what lets wait_idle
 * return.
 */
#include "client/net/endpoint_core.hpp"

#include <ngtcp2/ngtcp2.h>

#include <asio/bind_executor.hpp>
#include <asio/co_spawn.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>

#include "client/lib/freed_memory.hpp"
#include "client/net/address_group.hpp"
#include "client/net/quic_clock.hpp"
#include "client/net/run_on.hpp"
#include "proto/base/log.hpp"

namespace ov::client {
namespace {

// Short-header packets do not carry the length of their connection ID, so the decoder has to be
// told it. It must match the length of the IDs that peers are given, the one chosen for a Retry
// included.
constexpr std::size_t cid_length = 18;
// Receive rounds per wake-up before the connections get to send.
constexpr int receive_rounds = 8;

std::string address_text(const asio::ip::udp::endpoint& endpoint) {
    const std::string host = endpoint.address().to_string();
    const std::string port = std::to_string(endpoint.port());
    return endpoint.address().is_v6() ? "[" + host + "]:" + port : host + ":" + port;
}

}  // namespace

EndpointCore::EndpointCore(asio::any_io_executor strand, UdpSocket socket,
                           std::shared_ptr<const proto::ServerConfig> server)
    : strand_(strand),
      socket_(std::move(socket)),
      server_(std::move(server)),
      handshake_gate_(HandshakeGate::Limits{}) {}

void EndpointCore::start() {
    // The loop holds a shared pointer to the endpoint and so keeps it alive until the loop ends.
    // Nobody awaits it, so this handler is the one place where an exception from it can be
    // noticed.
    asio::co_spawn(strand_, receive_loop(shared_from_this()), [](std::exception_ptr failure) {
        if (!failure) return;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            log::error("QUIC endpoint stopped receiving", {{"error", e.what()}});
        }
    });
}

asio::awaitable<void> EndpointCore::receive_loop(std::shared_ptr<EndpointCore> self) {
    std::vector<std::shared_ptr<QuicConnection>> touched;
    // The references point into the coroutine's frame, which lasts across each suspension, so the
    // handler stays valid for the whole loop.
    const UdpSocket::DatagramHandler handler =
        [&self, &touched](const asio::ip::udp::endpoint& from, const asio::ip::address& to,
                          std::span<std::uint8_t> datagram) { self->dispatch(from, to, datagram, touched); };
    while (!self->closed_) {
        // The error comes back as a value, so a wait that close() cancels ends the loop quietly
        // instead of throwing.
        auto [ec] = co_await self->socket_.socket().async_wait(
            asio::ip::udp::socket::wait_read, asio::experimental::as_tuple(asio::use_awaitable));
        if (ec || self->closed_) break;
        for (int round = 0; round < receive_rounds; ++round) {
            if (self->socket_.receive(handler) == 0) break;
        }
        // Each connection reacts once to the whole burst, not once per datagram. Clearing the list
        // afterwards matters too: its pointers would otherwise keep finished connections alive
        // while the loop waits.
        for (auto& connection : touched) connection->after_receive();
        touched.clear();
    }
}

void EndpointCore::dispatch(const asio::ip::udp::endpoint& from, const asio::ip::address& to,
                            std::span<std::uint8_t> datagram,
                            std::vector<std::shared_ptr<QuicConnection>>& touched) {
    ngtcp2_version_cid ids{};
    if (ngtcp2_pkt_decode_version_cid(&ids, datagram.data(), datagram.size(), cid_length) != 0) return;

    std::shared_ptr<QuicConnection> connection;
    // An endpoint without a server configuration has nothing to admit, so there a datagram with an
    // unknown ID is dropped.
    if (auto it = routes_.find(CidKey({ids.dcid, ids.dcidlen})); it != routes_.end()) {
        connection = it->second;
    } else if (server_ && !closed_) {
        connection = admit(from, to, datagram);
        if (!connection) return;
    } else {
        return;
    }
    // A connection just admitted gets its first datagram here as well: admit reads only the header
    // to decide and does not pass the contents on.
    connection->on_datagram(datagram);
    if (std::find(touched.begin(), touched.end(), connection) == touched.end()) {
        touched.push_back(std::move(connection));
    }
}

std::shared_ptr<QuicConnection> EndpointCore::admit(const asio::ip::udp::endpoint& from,
                                                    const asio::ip::address& to,
                                                    std::span<const std::uint8_t> datagram) {
    ngtcp2_pkt_hd initial{};
    // This also turns away stray packets of connections already gone, since only an Initial that
    // can open a connection passes.
    if (ngtcp2_accept(&initial, datagram.data(), datagram.size()) != 0) return nullptr;
    const ngtcp2_tstamp now = quic_now();
    const auto verdict = handshake_gate_.admit(from, initial, now);
    if (verdict.kind == HandshakeGate::Verdict::Kind::drop) return nullptr;
    // Room is made before the new connection exists, so the number of open handshakes does not
    // pass the limit. If no handshake of that group is found, the newcomer is dropped.
    if (verdict.kind == HandshakeGate::Verdict::Kind::replace && !make_room_in(*verdict.crowded_group)) {
        return nullptr;
    }
    // Nothing is stored for the client: it comes back with the token in a new Initial, which is
    // judged afresh. The result of the send is ignored because a client that hears nothing repeats
    // its Initial.
    if (verdict.kind == HandshakeGate::Verdict::Kind::retry) {
        const auto retry = handshake_gate_.retry_packet(from, initial, now);
        Error error("");
        if (!retry.empty()) socket_.send(from, to, retry, retry.size(), error);
        return nullptr;
    }
    // The connection answers from the address the peer sent to.
    const asio::ip::udp::endpoint local = to.is_unspecified()
                                              ? socket_.local_endpoint()
                                              : asio::ip::udp::endpoint(to, socket_.local_endpoint().port());
    // After a Retry the client's Initial bears the ID the Retry chose, yet QUIC has the server
    // confirm the ID of the very first one, so it is handed on separately. Null means there was no
    // Retry.
    const ngtcp2_cid* retried_dcid = verdict.original_dcid ? &*verdict.original_dcid : nullptr;
    auto accepted =
        QuicConnection::accept(shared_from_this(), strand_, local, from, initial, retried_dcid, *server_);
    if (!accepted.ok()) {
        log::debug("peer connection failed", {{"error", accepted.error().text()}});
        return nullptr;
    }
    // Reached only once the connection exists, so a failed accept neither uses up a place nor
    // spends the token. handshaking_ and the gate's counts must change together; left_handshake
    // undoes both.
    connections_.insert(*accepted);
    handshaking_.push_back(*accepted);
    handshake_gate_.opened(from.address(), initial, now);
    return std::move(*accepted);
}

bool EndpointCore::make_room_in(const asio::ip::address& group) {
    // The handshake of the group whose client is least far along: one that
    // has not reached the Handshake level, and of those the one heard from
    // least recently, so that a client that just got its place keeps it.
    auto least_along = [](const auto& a, const auto& b) {
        // Progress outranks recency: a client at the Handshake level last heard from at 5 keeps
        // its place against one below that level heard from at 9.
        if (a->client_reached_handshake_level() != b->client_reached_handshake_level()) {
            return !a->client_reached_handshake_level();
        }
        return a->last_heard_ns() < b->last_heard_ns();
    };
    std::shared_ptr<QuicConnection> victim;
    for (const auto& connection : handshaking_) {
        // The gate counts by this same grouping, so both sides must use address_group or the
        // crowded group would not be found here.
        if (address_group(connection->remote_endpoint().address()) != group) continue;
        if (!victim || least_along(connection, victim)) victim = connection;
    }
    if (!victim) return false;
    // Held: giving up takes it out of the list.
    victim->give_up_handshake(
        Error("handshake given up", Error("its place went to a proven address of a less crowded network")));
    return true;
}

// Both established and finished call this, so a connection that completes and later ends comes
// through twice. The second time it is no longer listed and the gate is not counted down again.
// Dialled connections are never listed.
void EndpointCore::left_handshake(const std::shared_ptr<QuicConnection>& connection) {
    auto it = std::ranges::find(handshaking_, connection);
    if (it == handshaking_.end()) return;
    handshaking_.erase(it);
    handshake_gate_.closed(connection->remote_endpoint().address());
}

asio::awaitable<Result<std::shared_ptr<QuicConnection>>> EndpointCore::connect(
    asio::ip::udp::endpoint remote, std::shared_ptr<const proto::ClientConfig> config,
    std::string server_name) {
    // Everything the coroutine needs is passed as a parameter, since parameters are copied into
    // its frame while captures would stay in the lambda object.
    auto on_strand = [](std::shared_ptr<EndpointCore> self, asio::ip::udp::endpoint remote,
                        std::shared_ptr<const proto::ClientConfig> config,
                        std::string server_name) -> asio::awaitable<Result<std::shared_ptr<QuicConnection>>> {
        const std::string context = "could not connect to " + address_text(remote);
        if (self->closed_) co_return Error(context, Error("endpoint closed"));
        auto connection = QuicConnection::dial(self, self->strand_, self->socket_.local_endpoint(), remote,
                                               *config, server_name);
        if (!connection.ok()) co_return Error(context, std::move(connection).error());
        // Registered before the first packets leave, so that close() reaches it even in
        // mid-handshake. A failed handshake does not remove it here; that is left to finished.
        self->connections_.insert(*connection);
        (*connection)->flush();
        auto handshake = co_await (*connection)->handshake();
        if (!handshake.ok()) co_return Error(context, std::move(handshake).error());
        co_return std::move(*connection);
    };
    co_return co_await run_on(
        strand_, on_strand(shared_from_this(), remote, std::move(config), std::move(server_name)));
}

asio::awaitable<Result<std::shared_ptr<QuicConnection>>> EndpointCore::accept() {
    auto on_strand =
        [](std::shared_ptr<EndpointCore> self) -> asio::awaitable<Result<std::shared_ptr<QuicConnection>>> {
        while (self->accepted_.empty() && !self->closed_) co_await self->accepted_signal_.wait();
        // The loop above also covers a wake-up whose connection another accept took first. Coming
        // here with an empty queue therefore means the endpoint was closed.
        if (self->accepted_.empty()) co_return Error("endpoint closed");
        auto connection = std::move(self->accepted_.front());
        self->accepted_.pop_front();
        co_return connection;
    };
    co_return co_await run_on(strand_, on_strand(shared_from_this()));
}

void EndpointCore::close(std::uint64_t code, const std::string& reason) {
    if (closed_) return;
    // Set before anything else, so that connections completing from now on are not queued for
    // accept. The connections are closed while the socket is still open, so that what they send in
    // doing so can leave, and waiting accepts are woken to see the flag.
    closed_ = true;
    // Copied: a connection may finish while it closes.
    const std::vector<std::shared_ptr<QuicConnection>> connections(connections_.begin(), connections_.end());
    for (const auto& connection : connections) connection->close_now(code, reason);
    accepted_.clear();
    accepted_signal_.notify();
    socket_.close();
}

UdpSocket::SendStatus EndpointCore::send(const asio::ip::udp::endpoint& to, const asio::ip::address& from,
                                         std::span<const std::uint8_t> packets, std::size_t segment,
                                         Error& error) {
    return socket_.send(to, from, packets, segment, error);
}

void EndpointCore::when_writable(std::shared_ptr<QuicConnection> connection) {
    blocked_writers_.push_back(std::move(connection));
    // Only the first blocked writer starts a wait on the socket; later ones join the list and are
    // served by the same wait.
    if (blocked_writers_.size() > 1) return;
    socket_.socket().async_wait(asio::ip::udp::socket::wait_write,
                                asio::bind_executor(strand_, [self = shared_from_this()](asio::error_code) {
                                    // The list is emptied before the writers run, because one that
                                    // blocks again calls when_writable, which must find it empty
                                    // to start a new wait. Left full, it would grow with no wait
                                    // pending.
                                    auto writers = std::move(self->blocked_writers_);
                                    self->blocked_writers_.clear();
                                    for (auto& writer : writers) writer->on_writable();
                                }));
}

void EndpointCore::add_route(std::span<const std::uint8_t> cid, std::shared_ptr<QuicConnection> connection) {
    routes_.insert_or_assign(CidKey(cid), std::move(connection));
}

void EndpointCore::remove_route(std::span<const std::uint8_t> cid) {
    routes_.erase(CidKey(cid));
}

bool EndpointCore::handshakes_under_pressure() const {
    return handshake_gate_.under_pressure();
}

void EndpointCore::established(std::shared_ptr<QuicConnection> connection) {
    // Done before the closed check, so that the gate's count stays right even while the endpoint
    // shuts down.
    left_handshake(connection);
    if (closed_) return;
    accepted_.push_back(std::move(connection));
    accepted_signal_.notify();
}

void EndpointCore::finished(std::shared_ptr<QuicConnection> connection) {
    for (const auto& cid : connection->routes()) {
        // An ID may have been routed to another connection since, as add_route replaces what was
        // there; such a route has to stay.
        if (auto it = routes_.find(CidKey(cid)); it != routes_.end() && it->second == connection)
            routes_.erase(it);
    }
    std::erase(accepted_, connection);
    left_handshake(connection);
    connections_.erase(connection);
    if (connections_.empty()) idle_signal_.notify();
    // Its buffers, and those of connections ending with it, go back to the system.
    return_freed_memory_soon();
}

asio::awaitable<void> EndpointCore::wait_idle() {
    // Checked again after each wake-up, as a new connection may have opened before this coroutine
    // resumed.
    auto on_strand = [](std::shared_ptr<EndpointCore> self) -> asio::awaitable<bool> {
        while (!self->connections_.empty()) co_await self->idle_signal_.wait();
        co_return true;
    };
    co_await run_on(strand_, on_strand(shared_from_this()));
}

}  // namespace ov::client
