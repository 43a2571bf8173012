#include "client/net/quic_connection.hpp"

#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <sodium.h>

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include "client/net/datagram_trains.hpp"
#include "client/net/quic_clock.hpp"
#include "client/net/quic_stream.hpp"
#include "client/net/run_on.hpp"
#include "proto/base/log.hpp"

namespace ov::client {
namespace {

// Notes how far the peer's flow control, the stream's and the
// connection's, lets `stream` send.
void note_credit(ngtcp2_conn* conn, StreamState& stream) {
    stream.credit_left(std::min(ngtcp2_conn_get_max_stream_data_left(conn, stream.id()),
                                ngtcp2_conn_get_max_data_left(conn)));
}

constexpr std::size_t cid_length = 18;
constexpr std::size_t tx_buffer_bytes = 65535 - 8;  // one GSO train at most (UDP length field)
constexpr std::size_t max_train_packets = 64;
constexpr std::size_t write_piece_bytes = 1024 * 1024;
constexpr std::size_t vecs_per_packet = 16;
// The loopback device carries datagrams up to its 64 KiB MTU less the IPv6
// and UDP headers.
constexpr std::size_t loopback_datagram_bytes = 65536 - 40 - 8;
// A server gives up a handshake whose client has sent nothing at the
// Handshake level once nothing at all has come from the client for this
// long, or, while the endpoint's handshake places are under pressure, once it
// is this old. Our first flight goes out at once and again at each probe
// timeout, about 1 s while no round trip has been measured and doubling: 3 s
// gives a client two of them and its own retried Initial to get through,
// is past the viewer's 2.5 s window for a direct path, and stays well under
// the 10 s in which a client gives up its handshake.
constexpr auto handshake_progress_limit = std::chrono::seconds(3);
// A client's dial fails if the server has not confirmed the handshake by
// then: the library's own limit covers only our side's part of it.
constexpr auto handshake_confirm_limit = std::chrono::nanoseconds(NGTCP2_DEFAULT_HANDSHAKE_TIMEOUT);

ngtcp2_cid random_cid() {
    ngtcp2_cid cid{};
    cid.datalen = cid_length;
    randombytes_buf(cid.data, cid.datalen);
    return cid;
}

std::span<const std::uint8_t> bytes_of(const ngtcp2_cid& cid) {
    return {cid.data, cid.datalen};
}

asio::ip::udp::endpoint endpoint_of(const ngtcp2_addr& addr) {
    asio::ip::udp::endpoint out;
    std::memcpy(out.data(), addr.addr, addr.addrlen);
    out.resize(addr.addrlen);
    return out;
}

std::string milliseconds_text(std::chrono::nanoseconds duration) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()) + " ms";
}

std::string alert_text(std::uint8_t alert) {
    const char* name = gnutls_alert_get_strname(static_cast<gnutls_alert_description_t>(alert));
    return "TLS alert " + std::to_string(alert) + " (" + (name ? name : "unknown") + ")";
}

}  // namespace

// The ngtcp2 callbacks; `user_data` is the QuicConnection.
struct Ngtcp2Callbacks {
    static QuicConnection& self(void* user_data) { return *static_cast<QuicConnection*>(user_data); }

    static StreamState* stream(void* user_data, std::int64_t id) {
        auto& streams = self(user_data).streams_;
        auto it = streams.find(id);
        return it == streams.end() ? nullptr : it->second.get();
    }

    // A server lets go of its Initial keys when it first opens a Handshake
    // packet from its client, a packet that only a client holding our first
    // flight and the keys agreed with it can protect. Nothing else lets go of
    // keys before the handshake completes.
    static void delete_crypto_cipher_ctx(ngtcp2_conn* raw, ngtcp2_crypto_cipher_ctx* cipher_ctx,
                                         void* user_data) {
        auto& conn = self(user_data);
        if (ngtcp2_conn_is_server(raw) && conn.phase_ == QuicConnection::Phase::handshaking) {
            conn.client_reached_handshake_level_ = true;
        }
        ngtcp2_crypto_delete_crypto_cipher_ctx_cb(raw, cipher_ctx, user_data);
    }

    static int recv_stream_data(ngtcp2_conn* raw, std::uint32_t flags, std::int64_t id, std::uint64_t,
                                const std::uint8_t* data, std::size_t length, void* user_data, void*) {
        auto* s = stream(user_data, id);
        if (s == nullptr) return 0;
        self(user_data).received_ += length;
        // Bytes a waiting reader took, or that nobody will read, are credited
        // back as they arrive.
        if (const std::size_t taken = s->on_data({data, length}, flags & NGTCP2_STREAM_DATA_FLAG_FIN)) {
            ngtcp2_conn_extend_max_stream_offset(raw, id, taken);
            ngtcp2_conn_extend_max_offset(raw, taken);
        }
        if (s->reader_wants_more()) return 0;
        // Once per round: a second wake-up would find the reader waiting
        // again for bytes that have not come.
        auto& to_wake = self(user_data).readers_to_wake_;
        const bool queued = std::ranges::any_of(to_wake, [s](const auto& entry) { return entry.get() == s; });
        if (!queued) to_wake.push_back(self(user_data).streams_.at(id));
        return 0;
    }

    static int acked_stream_data_offset(ngtcp2_conn*, std::int64_t id, std::uint64_t offset,
                                        std::uint64_t length, void* user_data, void*) {
        if (auto* s = stream(user_data, id)) {
            auto& conn = self(user_data);
            conn.delivered_ += length;
            if (const auto freed = s->acked_up_to(offset + length); freed > 0) {
                conn.unacked_ -= freed;
                conn.send_space_.notify();
            }
        }
        return 0;
    }

    static int stream_open(ngtcp2_conn*, std::int64_t id, void* user_data) {
        // The protocol runs on bidirectional streams only.
        if (!ngtcp2_is_bidi_stream(id)) return 0;
        auto& conn = self(user_data);
        auto state = std::make_shared<StreamState>(id);
        conn.streams_.emplace(id, state);
        conn.incoming_.push_back(std::move(state));
        conn.incoming_signal_.notify();
        return 0;
    }

    static int stream_close(ngtcp2_conn* raw, std::uint32_t, std::int64_t id, std::uint64_t, void* user_data,
                            void*) {
        auto& conn = self(user_data);
        auto it = conn.streams_.find(id);
        if (it == conn.streams_.end()) return 0;
        conn.unacked_ -= it->second->on_closed();
        conn.send_space_.notify();
        conn.streams_.erase(it);
        // A stream the peer opened has ended: it may open another.
        if (!ngtcp2_conn_is_local_stream(raw, id)) ngtcp2_conn_extend_max_streams_bidi(raw, 1);
        return 0;
    }

    static int stream_reset(ngtcp2_conn*, std::int64_t id, std::uint64_t, std::uint64_t code, void* user_data,
                            void*) {
        if (auto* s = stream(user_data, id)) s->on_reset(code);
        return 0;
    }

    static int extend_max_local_streams_bidi(ngtcp2_conn*, std::uint64_t, void* user_data) {
        self(user_data).streams_available_.notify();
        return 0;
    }

    // A server's connection is up once its handshake completes: it has the
    // client's Finished.
    static int handshake_completed(ngtcp2_conn* raw, void* user_data) {
        if (ngtcp2_conn_is_server(raw)) self(user_data).established();
        return 0;
    }

    // A client's only once the server has confirmed the handshake: until
    // then its Finished may have been lost and the server may give the
    // handshake up, leaving the client believing in a connection that is not.
    static int handshake_confirmed(ngtcp2_conn* raw, void* user_data) {
        if (ngtcp2_conn_is_server(raw)) return 0;
        self(user_data).confirmed_ = true;
        self(user_data).established();
        return 0;
    }

    static void rand(std::uint8_t* dest, std::size_t length, const ngtcp2_rand_ctx*) {
        randombytes_buf(dest, length);
    }

    static int get_new_connection_id(ngtcp2_conn*, ngtcp2_cid* cid, std::uint8_t* token, std::size_t length,
                                     void* user_data) {
        cid->datalen = length;
        randombytes_buf(cid->data, length);
        randombytes_buf(token, NGTCP2_STATELESS_RESET_TOKENLEN);
        auto& conn = self(user_data);
        conn.routes_.emplace_back(cid->data, cid->data + length);
        conn.host_->add_route(bytes_of(*cid), conn.shared_from_this());
        return 0;
    }

    static int remove_connection_id(ngtcp2_conn*, const ngtcp2_cid* cid, void* user_data) {
        auto& conn = self(user_data);
        const auto bytes = bytes_of(*cid);
        std::erase_if(conn.routes_, [bytes](const auto& route) { return std::ranges::equal(route, bytes); });
        conn.host_->remove_route(bytes);
        return 0;
    }

    static ngtcp2_callbacks table(bool server) {
        ngtcp2_callbacks cb{};
        if (server) {
            cb.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
        } else {
            cb.client_initial = ngtcp2_crypto_client_initial_cb;
            cb.recv_retry = ngtcp2_crypto_recv_retry_cb;
        }
        cb.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
        cb.encrypt = ngtcp2_crypto_encrypt_cb;
        cb.decrypt = ngtcp2_crypto_decrypt_cb;
        cb.hp_mask = ngtcp2_crypto_hp_mask_cb;
        cb.update_key = ngtcp2_crypto_update_key_cb;
        cb.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
        cb.delete_crypto_cipher_ctx = delete_crypto_cipher_ctx;
        cb.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
        cb.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
        cb.recv_stream_data = recv_stream_data;
        cb.acked_stream_data_offset = acked_stream_data_offset;
        cb.stream_open = stream_open;
        cb.stream_close = stream_close;
        cb.stream_reset = stream_reset;
        cb.extend_max_local_streams_bidi = extend_max_local_streams_bidi;
        cb.handshake_completed = handshake_completed;
        cb.handshake_confirmed = handshake_confirmed;
        cb.rand = rand;
        cb.get_new_connection_id = get_new_connection_id;
        cb.remove_connection_id = remove_connection_id;
        return cb;
    }
};

QuicConnection::QuicConnection(std::shared_ptr<ConnectionHost> host, asio::any_io_executor strand,
                               const asio::ip::udp::endpoint& local, const asio::ip::udp::endpoint& remote,
                               const proto::TransportConfig& transport)
    : host_(std::move(host)),
      strand_(strand),
      local_(local),
      remote_(remote),
      transport_(transport),
      // Left unwritten: pages are touched only as packets fill them.
      tx_(std::make_unique_for_overwrite<std::uint8_t[]>(tx_buffer_bytes)),
      timer_(strand),
      drain_timer_(strand),
      progress_timer_(strand) {}

QuicConnection::~QuicConnection() {
    // While every member is there for the callbacks it makes.
    conn_.reset();
}

ngtcp2_path QuicConnection::path() {
    return {{const_cast<sockaddr*>(local_.data()), static_cast<ngtcp2_socklen>(local_.size())},
            {const_cast<sockaddr*>(remote_.data()), static_cast<ngtcp2_socklen>(remote_.size())},
            nullptr};
}

Result<std::shared_ptr<QuicConnection>> QuicConnection::dial(
    std::shared_ptr<ConnectionHost> host, asio::any_io_executor strand, const asio::ip::udp::endpoint& local,
    const asio::ip::udp::endpoint& remote, const proto::ClientConfig& config, std::string_view server_name) {
    auto tls = config.new_session(server_name);
    if (!tls.ok()) return std::move(tls).error();
    auto conn = std::make_shared<QuicConnection>(host, strand, local, remote, config.transport());
    const ngtcp2_cid scid = random_cid();
    auto started = conn->start(random_cid(), scid, nullptr, NGTCP2_PROTO_VER_V1, std::move(*tls));
    if (!started.ok()) return std::move(started).error();
    conn->routes_.emplace_back(scid.data, scid.data + scid.datalen);
    host->add_route(bytes_of(scid), conn);
    conn->expect_confirmation_within(handshake_confirm_limit);
    return conn;
}

Result<std::shared_ptr<QuicConnection>> QuicConnection::accept(
    std::shared_ptr<ConnectionHost> host, asio::any_io_executor strand, const asio::ip::udp::endpoint& local,
    const asio::ip::udp::endpoint& remote, const ngtcp2_pkt_hd& initial, const ngtcp2_cid* retried_dcid,
    const proto::ServerConfig& config) {
    auto tls = config.new_session();
    if (!tls.ok()) return std::move(tls).error();
    auto conn = std::make_shared<QuicConnection>(host, strand, local, remote, config.transport());
    const ngtcp2_cid scid = random_cid();
    const ServerStart server = retried_dcid != nullptr
                                   ? ServerStart{*retried_dcid, &initial.dcid, initial.token}
                                   : ServerStart{initial.dcid, nullptr, {}};
    auto started = conn->start(initial.scid, scid, &server, initial.version, std::move(*tls));
    if (!started.ok()) return std::move(started).error();
    // The client's first destination ID keeps routing its retransmitted Initials here.
    for (const ngtcp2_cid* cid : {&scid, &initial.dcid}) {
        conn->routes_.emplace_back(cid->data, cid->data + cid->datalen);
        host->add_route(bytes_of(*cid), conn);
    }
    conn->last_heard_ns_ = quic_now();
    conn->watch_handshake_progress();
    return conn;
}

Result<void> QuicConnection::start(const ngtcp2_cid& dcid, const ngtcp2_cid& scid, const ServerStart* server,
                                   std::uint32_t version, std::unique_ptr<proto::TlsSession> tls) {
    const ngtcp2_callbacks callbacks = Ngtcp2Callbacks::table(server != nullptr);

    ngtcp2_settings settings;
    ngtcp2_settings_default(&settings);
    settings.initial_ts = quic_now();
    // Fixed windows: credit grows back only as the application reads.
    settings.max_window = 0;
    settings.max_stream_window = 0;
    // Rate by the measured bandwidth and round trip, not by loss: Wi-Fi and
    // mobile links lose packets that say nothing about congestion.
    settings.cc_algo = NGTCP2_CC_ALGO_BBR;
    if (peer_on_loopback()) {
        // Large packets cost a fraction of the per-packet work of
        // Internet-sized ones.
        settings.max_tx_udp_payload_size = loopback_datagram_bytes;
        settings.no_tx_udp_payload_size_shaping = 1;
        settings.no_pmtud = 1;
    } else {
        // Acknowledge every eighth packet at once, the rest within the ack
        // delay: one acknowledgement every two packets of a 2 MB/s download
        // takes about a third of a 1 Mbit/s uplink, which other programs on
        // it need.
        settings.ack_thresh = 8;
    }

    ngtcp2_transport_params params;
    ngtcp2_transport_params_default(&params);
    params.initial_max_stream_data_bidi_local = transport_.stream_receive_window;
    params.initial_max_stream_data_bidi_remote = transport_.stream_receive_window;
    params.initial_max_stream_data_uni = transport_.stream_receive_window;
    params.initial_max_data = transport_.receive_window;
    params.initial_max_streams_bidi = transport_.max_concurrent_bidi_streams;
    params.initial_max_streams_uni = transport_.max_concurrent_uni_streams;
    params.max_idle_timeout = static_cast<ngtcp2_duration>(transport_.idle_timeout.count());
    if (server != nullptr && transport_.unadmitted_receive_window) {
        // Until admitted, a peer gets what its first message needs and no more.
        held_ = true;
        params.initial_max_data = std::min(transport_.receive_window, *transport_.unadmitted_receive_window);
        params.initial_max_streams_bidi = std::min<std::uint64_t>(transport_.max_concurrent_bidi_streams, 1);
        params.initial_max_streams_uni = 0;
    }
    if (server != nullptr) {
        params.original_dcid = server->original_dcid;
        if (server->retry_scid != nullptr) {
            // The client proved its address with our Retry token.
            params.retry_scid = *server->retry_scid;
            params.retry_scid_present = 1;
            settings.token = server->token;
        }
    }

    const ngtcp2_path p = path();
    ngtcp2_conn* raw = nullptr;
    const int rv = server != nullptr ? ngtcp2_conn_server_new(&raw, &dcid, &scid, &p, version, &callbacks,
                                                              &settings, &params, nullptr, this)
                                     : ngtcp2_conn_client_new(&raw, &dcid, &scid, &p, version, &callbacks,
                                                              &settings, &params, nullptr, this);
    if (rv != 0) return Error("create QUIC connection", Error(ngtcp2_strerror(rv)));
    conn_.reset(raw);
    tls_ = std::move(tls);
    tls_->attach(raw);
    ngtcp2_conn_set_tls_native_handle(raw, tls_->native());
    ngtcp2_conn_set_keep_alive_timeout(raw,
                                       static_cast<ngtcp2_duration>(transport_.keep_alive_interval.count()));
    return {};
}

void QuicConnection::watch_handshake_progress() {
    const auto limit = std::chrono::duration_cast<std::chrono::nanoseconds>(handshake_progress_limit);
    progress_timer_.expires_at(
        asio::steady_timer::time_point(std::chrono::nanoseconds(last_heard_ns_) + limit));
    progress_timer_.async_wait([self = shared_from_this(), limit](asio::error_code ec) {
        if (ec || self->phase_ != Phase::handshaking || self->client_reached_handshake_level_) return;
        // At least `limit` old by now.
        if (quic_now() - self->last_heard_ns_ >= static_cast<std::uint64_t>(limit.count())) {
            self->give_up_handshake(Error("connection timed out",
                                          Error("nothing from the client in " + milliseconds_text(limit))));
        } else if (self->host_->handshakes_under_pressure()) {
            self->give_up_handshake(
                Error("connection timed out",
                      Error("no progress in " + milliseconds_text(limit) + " while handshakes crowd in")));
        } else {
            self->watch_handshake_progress();
        }
    });
}

void QuicConnection::expect_confirmation_within(std::chrono::nanoseconds limit) {
    progress_timer_.expires_after(limit);
    progress_timer_.async_wait([self = shared_from_this(), limit](asio::error_code ec) {
        if (ec || self->phase_ != Phase::handshaking) return;
        ngtcp2_connection_close_error ccerr;
        ngtcp2_connection_close_error_default(&ccerr);
        self->end(Error("connection timed out",
                        Error("the server did not confirm the handshake in " + milliseconds_text(limit))),
                  true, &ccerr);
    });
}

void QuicConnection::established() {
    if (phase_ != Phase::handshaking) return;
    progress_timer_.cancel();
    phase_ = Phase::open;
    state_changed_.notify();
    if (ngtcp2_conn_is_server(conn_.get())) host_->established(shared_from_this());
}

// ---------------------------------------------------------------- public side

asio::awaitable<Result<QuicStream>> QuicConnection::open_stream(
    std::optional<std::chrono::steady_clock::duration> grant_limit) {
    auto on_strand =
        [](std::shared_ptr<QuicConnection> self,
           std::optional<std::chrono::steady_clock::duration> limit) -> asio::awaitable<Result<QuicStream>> {
        // Set once the peer's limit holds the stream back: its expiry wakes
        // the wait below, and it is cancelled as the frame ends.
        std::optional<asio::steady_timer> deadline;
        for (;;) {
            if (self->ended_) co_return *self->ended_;
            std::int64_t id = -1;
            const int rv = ngtcp2_conn_open_bidi_stream(self->conn_.get(), &id, nullptr);
            if (rv == NGTCP2_ERR_STREAM_ID_BLOCKED) {
                if (limit && !deadline) {
                    deadline.emplace(self->strand_, *limit);
                    deadline->async_wait([self](asio::error_code ec) {
                        if (!ec) self->streams_available_.notify();
                    });
                } else if (deadline && deadline->expiry() <= asio::steady_timer::clock_type::now()) {
                    co_return Error(std::string(stream_not_granted),
                                    Error("waited " + milliseconds_text(*limit)));
                }
                co_await self->streams_available_.wait();
                continue;
            }
            if (rv != 0) co_return Error("open stream", Error(ngtcp2_strerror(rv)));
            auto state = std::make_shared<StreamState>(id);
            self->streams_.emplace(id, state);
            co_return QuicStream{std::make_unique<QuicSendStream>(self, state),
                                 std::make_unique<QuicRecvStream>(self, state)};
        }
    };
    co_return co_await run_on(strand_, on_strand(shared_from_this(), grant_limit));
}

asio::awaitable<Result<QuicStream>> QuicConnection::accept_stream() {
    auto on_strand = [](std::shared_ptr<QuicConnection> self) -> asio::awaitable<Result<QuicStream>> {
        while (self->incoming_.empty() && !self->ended_) co_await self->incoming_signal_.wait();
        if (self->incoming_.empty()) co_return *self->ended_;
        auto state = std::move(self->incoming_.front());
        self->incoming_.pop_front();
        co_return QuicStream{std::make_unique<QuicSendStream>(self, state),
                             std::make_unique<QuicRecvStream>(self, state)};
    };
    co_return co_await run_on(strand_, on_strand(shared_from_this()));
}

void QuicConnection::close(std::uint64_t code, std::string reason) {
    asio::post(strand_, [self = shared_from_this(), code, reason = std::move(reason)] {
        self->close_now(code, reason);
    });
}

void QuicConnection::admit() {
    asio::post(strand_, [self = shared_from_this()] {
        if (!self->held_ || self->ended_) return;
        self->held_ = false;
        const ngtcp2_transport_params* given = ngtcp2_conn_get_local_transport_params(self->conn_.get());
        const proto::TransportConfig& full = self->transport_;
        ngtcp2_conn_extend_max_offset(self->conn_.get(), full.receive_window - given->initial_max_data);
        ngtcp2_conn_extend_max_streams_bidi(
            self->conn_.get(), full.max_concurrent_bidi_streams - given->initial_max_streams_bidi);
        ngtcp2_conn_extend_max_streams_uni(self->conn_.get(), full.max_concurrent_uni_streams);
        self->schedule_flush();
    });
}

asio::awaitable<Error> QuicConnection::closed() {
    auto on_strand = [](std::shared_ptr<QuicConnection> self) -> asio::awaitable<Error> {
        while (!self->ended_) co_await self->state_changed_.wait();
        co_return *self->ended_;
    };
    co_return co_await run_on(strand_, on_strand(shared_from_this()));
}

asio::awaitable<std::optional<QuicConnection::PeerClose>> QuicConnection::peer_close() {
    auto on_strand = [](std::shared_ptr<QuicConnection> self) -> asio::awaitable<std::optional<PeerClose>> {
        co_return self->peer_close_;
    };
    co_return co_await run_on(strand_, on_strand(shared_from_this()));
}

asio::awaitable<QuicConnection::Buffered> QuicConnection::buffered() {
    auto on_strand = [](std::shared_ptr<QuicConnection> self) -> asio::awaitable<Buffered> {
        Buffered held{self->unacked_, 0};
        for (const auto& entry : self->streams_) held.unread += entry.second->unread();
        co_return held;
    };
    co_return co_await run_on(strand_, on_strand(shared_from_this()));
}

asio::awaitable<Result<void>> QuicConnection::handshake() {
    while (phase_ == Phase::handshaking) co_await state_changed_.wait();
    if (ended_) co_return *ended_;
    co_return Result<void>{};
}

// ------------------------------------------------------------------- streams

asio::awaitable<Result<bool>> QuicConnection::read_exact(std::shared_ptr<StreamState> stream,
                                                         std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    for (;;) {
        if (const std::size_t n = stream->take(out.subspan(filled)); n > 0) {
            consumed(*stream, n);
            filled += n;
        }
        if (filled == out.size()) co_return true;
        if (auto end = end_of_reading(*stream)) co_return std::move(*end);
        StreamState::WaitingReader reader(*stream, out.subspan(filled));
        co_await stream->readable().wait();
        filled += reader.delivered();
    }
}

asio::awaitable<Result<std::vector<std::uint8_t>>> QuicConnection::read_some(
    std::shared_ptr<StreamState> stream, std::size_t most) {
    for (;;) {
        if (!stream->drained()) {
            std::vector<std::uint8_t> bytes(std::min(most, stream->unread()));
            consumed(*stream, stream->take(bytes));
            co_return bytes;
        }
        if (auto end = end_of_reading(*stream)) {
            if (!end->ok()) co_return std::move(*end).error();
            co_return std::vector<std::uint8_t>{};
        }
        co_await stream->readable().wait();
    }
}

std::optional<Result<bool>> QuicConnection::end_of_reading(const StreamState& stream) const {
    // A stream whose end has arrived is whole: a reset that follows breaks
    // nothing of it.
    if (stream.fin_received() && stream.drained()) return false;
    if (const auto& code = stream.reset_code()) {
        return Error("stream reset by peer", Error("code " + std::to_string(*code)));
    }
    if (ended_) return *ended_;
    if (stream.closed()) return Error("stream closed");
    return std::nullopt;
}

void QuicConnection::consumed(const StreamState& stream, std::size_t bytes) {
    if (phase_ != Phase::handshaking && phase_ != Phase::open) return;
    // Credit goes back only now that the application holds the bytes.
    if (!stream.closed()) ngtcp2_conn_extend_max_stream_offset(conn_.get(), stream.id(), bytes);
    ngtcp2_conn_extend_max_offset(conn_.get(), bytes);
    schedule_flush();
}

std::optional<Error> QuicConnection::stream_write_error(const StreamState& stream) const {
    if (ended_) return *ended_;
    if (stream.stopped_by_peer()) return Error("stream stopped by peer");
    if (stream.reset_sent()) return Error("stream was reset");
    if (stream.fin_queued()) return Error("stream already finished");
    if (stream.closed()) return Error("stream closed");
    return std::nullopt;
}

asio::awaitable<Result<void>> QuicConnection::write_all(
    std::shared_ptr<StreamState> stream, std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    std::size_t begin = 0;
    while (begin < bytes->size()) {
        if (auto error = stream_write_error(*stream)) co_return *error;
        // The send window: unacknowledged bytes of the whole connection, of
        // which one stream holds back at most its own backlog.
        if (unacked_ >= transport_.send_window || stream->unsent_bytes() >= transport_.stream_send_backlog) {
            co_await send_space_.wait();
            continue;
        }
        const std::size_t end = std::min(bytes->size(), begin + write_piece_bytes);
        stream->queue(bytes, begin, end);
        unacked_ += end - begin;
        begin = end;
        schedule_flush();
    }
    co_return Result<void>{};
}

void QuicConnection::finish(const std::shared_ptr<StreamState>& stream) {
    if (stream_write_error(*stream)) return;
    stream->queue_fin();
    schedule_flush();
}

void QuicConnection::reset(const std::shared_ptr<StreamState>& stream, std::uint64_t code) {
    if (ended_ || stream->closed() || stream->reset_sent()) return;
    ngtcp2_conn_shutdown_stream_write(conn_.get(), stream->id(), code);
    stream->mark_reset();
    // What the library was not given is never sent now: its room in the
    // send window is free at once.
    unacked_ -= stream->drop_unsent();
    send_space_.notify();
    schedule_flush();
}

void QuicConnection::discard_incoming(const std::shared_ptr<StreamState>& stream) {
    // No STOP_SENDING: with ngtcp2 0.12 the peer's answering RESET_STREAM
    // stalls what this side still has to send on the stream. The peer's
    // bytes are dropped and credited instead, so it is never held up.
    const std::size_t dropped = stream->discard();
    if (dropped > 0) consumed(*stream, dropped);
}

void QuicConnection::stop_sending(const std::shared_ptr<StreamState>& stream, std::uint64_t code) {
    if (ended_ || stream->closed()) return;
    // The peer answers with a reset, which ends our receiving side: with our
    // sending side ended too, the stream closes and its slot is free again.
    ngtcp2_conn_shutdown_stream_read(conn_.get(), stream->id(), code);
    discard_incoming(stream);
    schedule_flush();
}

// ------------------------------------------------------------------ receiving

void QuicConnection::on_datagram(std::span<const std::uint8_t> data) {
    if (phase_ == Phase::closing) {
        // Whatever still arrives gets our close again.
        if (!close_packet_.empty()) send_batch(remote_, close_packet_, close_packet_.size());
        return;
    }
    if (phase_ == Phase::gone) return;
    last_heard_ns_ = quic_now();
    const ngtcp2_path p = path();
    const ngtcp2_pkt_info info{};
    const int rv = ngtcp2_conn_read_pkt(conn_.get(), &p, &info, data.data(), data.size(), quic_now());
    if (rv != 0) fail(rv);
}

void QuicConnection::after_receive() {
    // Outside the library's callbacks now, so the readers may call into it.
    for (const auto& stream : std::exchange(readers_to_wake_, {})) stream->readable().notify_here();
    flush();
}

// -------------------------------------------------------------------- sending

void QuicConnection::schedule_flush() {
    if (flush_scheduled_) return;
    flush_scheduled_ = true;
    asio::post(strand_, [self = shared_from_this()] {
        self->flush_scheduled_ = false;
        self->flush();
    });
}

std::shared_ptr<StreamState> QuicConnection::next_sender() {
    auto ready = [](const auto& entry) { return entry.second->wants_to_send() && !entry.second->blocked; };
    const auto start = streams_.upper_bound(last_sender_);
    if (auto it = std::find_if(start, streams_.end(), ready); it != streams_.end()) return it->second;
    if (auto it = std::find_if(streams_.begin(), start, ready); it != start) return it->second;
    return nullptr;
}

bool QuicConnection::send_batch(const asio::ip::udp::endpoint& to, std::span<const std::uint8_t> packets,
                                std::size_t segment) {
    if (waiting_writable_) {
        pending_tx_.push_back({to, {packets.begin(), packets.end()}, segment});
        return false;
    }
    Error error("");
    switch (host_->send(to, local_.address(), packets, segment, error)) {
        case UdpSocket::SendStatus::sent:
            return true;
        case UdpSocket::SendStatus::would_block:
            pending_tx_.push_back({to, {packets.begin(), packets.end()}, segment});
            waiting_writable_ = true;
            host_->when_writable(shared_from_this());
            return false;
        case UdpSocket::SendStatus::failed:
            // Counted as lost; QUIC's recovery sends the data again.
            log::debug("QUIC send failed", {{"error", error.text()}});
            return true;
    }
    return true;
}

void QuicConnection::on_writable() {
    waiting_writable_ = false;
    while (!pending_tx_.empty()) {
        auto batch = std::move(pending_tx_.front());
        pending_tx_.pop_front();
        if (!send_batch(batch.to, batch.packets, batch.segment)) {
            // Refused again: it went back in line; keep the original order.
            pending_tx_.push_front(std::move(pending_tx_.back()));
            pending_tx_.pop_back();
            return;
        }
    }
    flush();
}

std::size_t QuicConnection::datagram_room() const {
    // Packets are as large as the path allows, but every write gets room for
    // the largest datagram we may send: path MTU probes are that large. A
    // client pads the datagrams that carry its Initial packets to the room it
    // gives, so until its handshake is confirmed it keeps to a size that every
    // path carries.
    const std::size_t largest = ngtcp2_conn_get_max_tx_udp_payload_size(conn_.get());
    if (ngtcp2_conn_is_server(conn_.get()) || confirmed_) return largest;
    return std::min<std::size_t>(largest, NGTCP2_MAX_PMTUD_UDP_PAYLOAD_SIZE);
}

std::uint64_t QuicConnection::room_in_flight(const ngtcp2_conn_stat& stat, ngtcp2_tstamp now) {
    const std::chrono::nanoseconds at(now);
    in_flight_limit_.note_delivered(at, delivered_, received_, next_sender() != nullptr);
    if (stat.first_rtt_sample_ts != UINT64_MAX) {
        in_flight_limit_.note_round_trip(at, std::chrono::nanoseconds(stat.latest_rtt));
    }
    const std::optional<std::uint64_t> limit = in_flight_limit_.bytes();
    if (!limit || *limit >= stat.cwnd) return UINT64_MAX;
    return *limit > stat.bytes_in_flight ? *limit - stat.bytes_in_flight : 0;
}

void QuicConnection::flush() {
    if (!conn_ || (phase_ != Phase::handshaking && phase_ != Phase::open) || waiting_writable_) return;
    ngtcp2_conn* conn = conn_.get();
    const std::size_t room = datagram_room();
    const std::size_t packet = std::min(room, ngtcp2_conn_get_path_max_tx_udp_payload_size(conn));
    // Towards a peer on this machine the congestion window alone bounds
    // what goes out at once, unpaced.
    const bool paced = !peer_on_loopback();
    const std::size_t pass_limit =
        paced ? std::clamp<std::size_t>(ngtcp2_conn_get_send_quantum(conn) / packet, 1, max_train_packets)
              : max_train_packets;
    const ngtcp2_tstamp ts = quic_now();

    ngtcp2_path_storage ps;
    ngtcp2_path_storage_zero(&ps);
    ngtcp2_pkt_info info{};
    for (auto& entry : streams_) entry.second->blocked = false;
    ngtcp2_conn_stat stat;
    ngtcp2_conn_get_conn_stat(conn, &stat);
    // Past the limit only what the transport owes goes out (acknowledgements,
    // resends, control), no new stream data.
    std::uint64_t in_flight_room = paced ? room_in_flight(stat, ts) : UINT64_MAX;
    // Where the limit binds, stream data is also paced by its rate: the
    // controller, held below its window, paces by an estimate of its own
    // that the limit's holding back keeps from following the path.
    const bool limited = in_flight_room != UINT64_MAX;
    std::uint64_t pace_room = paced
                                  ? pacer_.room(std::chrono::nanoseconds(ts),
                                                limited ? in_flight_limit_.bytes_per_second() : std::nullopt)
                                  : UINT64_MAX;
    paced_until_ = UINT64_MAX;

    DatagramTrains trains({tx_.get(), tx_buffer_bytes}, room,
                          std::min(max_train_packets, tx_buffer_bytes / room),
                          [this](const asio::ip::udp::endpoint& to, std::span<const std::uint8_t> datagrams,
                                 std::size_t segment) { return send_batch(to, datagrams, segment); });
    std::size_t sent = 0;
    while (trains.accepting() && sent < pass_limit) {
        // Held, not borrowed: the library may close the stream while writing.
        const std::shared_ptr<StreamState> stream =
            in_flight_room > 0 && pace_room > 0 ? next_sender() : nullptr;
        std::array<ngtcp2_vec, vecs_per_packet> vecs{};
        std::size_t nvecs = 0;
        std::size_t offered = 0;
        bool reaches_end = true;
        std::uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_MORE;
        std::int64_t id = -1;
        if (stream != nullptr) {
            id = stream->id();
            nvecs = stream->unsent(vecs, reaches_end);
            for (std::size_t i = 0; i < nvecs; ++i) offered += vecs[i].len;
            if (reaches_end && stream->fin_queued()) flags |= NGTCP2_WRITE_STREAM_FLAG_FIN;
        }
        ngtcp2_ssize accepted = -1;
        const ngtcp2_ssize n = ngtcp2_conn_writev_stream(conn, &ps.path, &info, trains.next().data(), room,
                                                         &accepted, flags, id, vecs.data(), nvecs, ts);
        if (stream != nullptr && accepted >= 0) {
            const bool fin =
                (flags & NGTCP2_WRITE_STREAM_FLAG_FIN) && static_cast<std::size_t>(accepted) == offered;
            stream->written(static_cast<std::size_t>(accepted), fin);
            last_sender_ = id;
            if (pace_room != UINT64_MAX) {
                pacer_.spend(static_cast<std::uint64_t>(accepted));
                pace_room -= std::min<std::uint64_t>(pace_room, static_cast<std::uint64_t>(accepted));
            }
        }
        if (stream != nullptr) note_credit(conn, *stream);
        if (n < 0) {
            if (n == NGTCP2_ERR_WRITE_MORE) continue;
            if (n == NGTCP2_ERR_STREAM_SHUT_WR) {
                // Neither finished nor reset by us, the stream was shut by
                // the peer's STOP_SENDING, which the library answered. As
                // after our own reset, what the library was not given is
                // never sent: it waits no more, and its room in the send
                // window is free at once.
                stream->on_stopped_by_peer();
                unacked_ -= stream->drop_unsent();
                send_space_.notify();
                continue;
            }
            if (n == NGTCP2_ERR_STREAM_DATA_BLOCKED || n == NGTCP2_ERR_STREAM_NOT_FOUND) {
                stream->blocked = true;
                continue;
            }
            fail(static_cast<int>(n));
            return;
        }
        if (n == 0) break;
        trains.add(static_cast<std::size_t>(n), endpoint_of(ps.path.remote));
        in_flight_room -= std::min<std::uint64_t>(in_flight_room, static_cast<std::uint64_t>(n));
        ++sent;
    }
    trains.finish();
    if (next_sender() != nullptr) {
        if (in_flight_room == 0) {
            in_flight_limit_.note_held();
        } else if (pace_room == 0) {
            // Woken when the next packet's worth of data may go.
            paced_until_ = static_cast<ngtcp2_tstamp>(pacer_.ready_at(packet).count());
        }
    }

    // Until the first RTT sample the pacer works from the 333 ms initial
    // estimate and would hold back the handshake's last flight.
    if (paced && stat.first_rtt_sample_ts != UINT64_MAX) ngtcp2_conn_update_pkt_tx_time(conn, ts);
    arm_timer();
}

// --------------------------------------------------------------------- timers

void QuicConnection::arm_timer() {
    if (phase_ != Phase::handshaking && phase_ != Phase::open) return;
    const ngtcp2_tstamp expiry = std::min(ngtcp2_conn_get_expiry(conn_.get()), paced_until_);
    if (expiry >= armed_for_) return;  // an earlier wake-up is set already
    armed_for_ = expiry;
    auto fire = [self = shared_from_this()](asio::error_code ec = {}) {
        if (ec) return;
        self->armed_for_ = UINT64_MAX;
        self->on_timer();
    };
    if (expiry <= quic_now() + 1'000'000) {
        asio::post(strand_, [fire] { fire(); });
        return;
    }
    timer_.expires_at(asio::steady_timer::time_point(std::chrono::nanoseconds(expiry)));
    timer_.async_wait(fire);
}

void QuicConnection::on_timer() {
    if (phase_ != Phase::handshaking && phase_ != Phase::open) return;
    if (const int rv = ngtcp2_conn_handle_expiry(conn_.get(), quic_now()); rv != 0) {
        fail(rv);
        return;
    }
    flush();
}

// -------------------------------------------------------------------- closing

void QuicConnection::close_now(std::uint64_t code, const std::string& reason) {
    ngtcp2_connection_close_error ccerr;
    ngtcp2_connection_close_error_default(&ccerr);
    ngtcp2_connection_close_error_set_application_error(
        &ccerr, code, reinterpret_cast<const std::uint8_t*>(reason.data()), reason.size());
    const std::string what = "closed locally (code " + std::to_string(code) + ")";
    end(reason.empty() ? Error(what) : Error(what, Error(reason)), true, &ccerr);
}

void QuicConnection::give_up_handshake(Error why) {
    if (phase_ == Phase::gone || ngtcp2_conn_get_handshake_completed(conn_.get())) return;
    // A client that got as far as the Handshake level may have completed
    // its side: it is told, once, rather than left waiting. A handshake that
    // failed already keeps its reason.
    ngtcp2_connection_close_error refused;
    ngtcp2_connection_close_error_default(&refused);
    ngtcp2_connection_close_error_set_transport_error(&refused, NGTCP2_CONNECTION_REFUSED, nullptr, 0);
    end(std::move(why), client_reached_handshake_level_, &refused);
    drain_timer_.cancel();
    drained();
}

void QuicConnection::fail(int liberr) {
    switch (liberr) {
        case NGTCP2_ERR_DRAINING:
            end(peer_closed(), false, nullptr);
            return;
        case NGTCP2_ERR_IDLE_CLOSE:
            end(Error("connection timed out",
                      Error("no packet from the peer for " + milliseconds_text(transport_.idle_timeout))),
                false, nullptr);
            return;
        case NGTCP2_ERR_HANDSHAKE_TIMEOUT: {
            Error why("connection timed out", Error("the handshake did not finish"));
            if (ngtcp2_conn_is_server(conn_.get())) {
                give_up_handshake(std::move(why));
            } else {
                end(std::move(why), false, nullptr);
            }
            return;
        }
        case NGTCP2_ERR_DROP_CONN:
            end(Error("connection dropped", Error(ngtcp2_strerror(liberr))), false, nullptr);
            return;
        case NGTCP2_ERR_CRYPTO: {
            ngtcp2_connection_close_error ccerr;
            ngtcp2_connection_close_error_default(&ccerr);
            ngtcp2_connection_close_error_set_transport_error_tls_alert(
                &ccerr, ngtcp2_conn_get_tls_alert(conn_.get()), nullptr, 0);
            end(local_tls_error(), true, &ccerr);
            return;
        }
        default: {
            ngtcp2_connection_close_error ccerr;
            ngtcp2_connection_close_error_default(&ccerr);
            ngtcp2_connection_close_error_set_transport_error_liberr(&ccerr, liberr, nullptr, 0);
            end(Error("QUIC protocol error", Error(ngtcp2_strerror(liberr))), true, &ccerr);
            return;
        }
    }
}

Error QuicConnection::local_tls_error() {
    Error alert(alert_text(ngtcp2_conn_get_tls_alert(conn_.get())) + " sent");
    if (const auto& refusal = tls_->refusal()) return Error("TLS handshake failed", *refusal);
    return Error("TLS handshake failed", alert);
}

Error QuicConnection::peer_closed() {
    ngtcp2_connection_close_error ccerr;
    ngtcp2_conn_get_connection_close_error(conn_.get(), &ccerr);
    const std::string reason(reinterpret_cast<const char*>(ccerr.reason), ccerr.reasonlen);
    if (ccerr.type == NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_APPLICATION) {
        peer_close_ = PeerClose{ccerr.error_code, reason};
        const std::string what = "closed by peer (code " + std::to_string(ccerr.error_code) + ")";
        return reason.empty() ? Error(what) : Error(what, Error(reason));
    }
    if ((ccerr.error_code & ~std::uint64_t{0xff}) == NGTCP2_CRYPTO_ERROR) {
        return Error("closed by peer", Error(alert_text(static_cast<std::uint8_t>(ccerr.error_code & 0xff))));
    }
    std::string what = "transport error " + std::to_string(ccerr.error_code);
    if (!reason.empty()) what += ": " + reason;
    return Error("closed by peer", Error(what));
}

void QuicConnection::end(Error why, bool send_close, const ngtcp2_connection_close_error* ccerr) {
    if (phase_ == Phase::closing || phase_ == Phase::gone) return;
    ended_ = std::move(why);
    phase_ = Phase::closing;
    timer_.cancel();
    progress_timer_.cancel();

    if (send_close) {
        ngtcp2_path_storage ps;
        ngtcp2_path_storage_zero(&ps);
        ngtcp2_pkt_info info{};
        const ngtcp2_ssize n = ngtcp2_conn_write_connection_close(
            conn_.get(), &ps.path, &info, tx_.get(),
            ngtcp2_conn_get_path_max_tx_udp_payload_size(conn_.get()), ccerr, quic_now());
        if (n > 0) {
            close_packet_.assign(tx_.get(), tx_.get() + n);
            send_batch(remote_, close_packet_, close_packet_.size());
        }
    }

    state_changed_.notify();
    incoming_signal_.notify();
    streams_available_.notify();
    send_space_.notify();
    for (auto& entry : streams_) entry.second->readable().notify();

    // Stay reachable for three probe timeouts so that late packets meet the
    // close (or the peer's close is not answered by a stray reply).
    const auto linger = std::chrono::nanoseconds(3 * ngtcp2_conn_get_pto(conn_.get()));
    drain_timer_.expires_after(linger);
    drain_timer_.async_wait([self = shared_from_this()](asio::error_code) { self->drained(); });
}

void QuicConnection::drained() {
    if (phase_ == Phase::gone) return;
    phase_ = Phase::gone;
    host_->finished(shared_from_this());
}

}  // namespace ov::client
