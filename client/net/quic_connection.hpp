#pragma once

#include <ngtcp2/ngtcp2.h>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/ip/udp.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/net/connection_host.hpp"
#include "client/net/in_flight_limit.hpp"
#include "client/net/quic_stream.hpp"
#include "client/net/stream_pacer.hpp"
#include "client/net/stream_state.hpp"
#include "client/net/wake_signal.hpp"
#include "proto/base/result.hpp"
#include "proto/tls/quic_tls_config.hpp"

namespace ov::client {

// What `QuicConnection::open_stream` fails with when the peer has granted no
// stream within the limit it was given.
inline constexpr std::string_view stream_not_granted = "the peer granted no stream in time";

// One QUIC connection (ngtcp2 with GnuTLS), fed datagrams by the endpoint
// that carries it. Everything inside runs on the endpoint's strand; the
// public operations may be called from any engine thread.
class QuicConnection : public std::enable_shared_from_this<QuicConnection> {
public:
    struct Deleter {
        void operator()(ngtcp2_conn* conn) const { ngtcp2_conn_del(conn); }
    };

    // --- public operations, any thread ---

    // Opens a bidirectional stream, waiting while the peer's limit is
    // reached: for ever, or at most `grant_limit`, after which it fails with
    // `stream_not_granted`.
    asio::awaitable<Result<QuicStream>> open_stream(
        std::optional<std::chrono::steady_clock::duration> grant_limit = std::nullopt);
    // The next bidirectional stream the peer opened.
    asio::awaitable<Result<QuicStream>> accept_stream();
    // Closes the connection with an application code and reason for the peer.
    void close(std::uint64_t code, std::string reason);
    // Gives a held connection (see `TransportConfig::unadmitted_receive_window`)
    // the full stream limits and receive credit; nothing for any other.
    void admit();
    // Resolves once the connection has ended, with why it ended.
    asio::awaitable<Error> closed();
    // How the peer closed the connection with an application code.
    struct PeerClose {
        std::uint64_t code = 0;
        std::string reason;
    };
    // The peer's application close, once the connection has ended by one;
    // none while it is open or when it ended any other way.
    asio::awaitable<std::optional<PeerClose>> peer_close();

    const asio::ip::udp::endpoint& remote_endpoint() const { return remote_; }

    // What the connection holds for the application now: bytes written and
    // not yet acknowledged by the peer, and bytes received and not yet read.
    struct Buffered {
        std::uint64_t unacknowledged = 0;
        std::uint64_t unread = 0;
    };
    asio::awaitable<Buffered> buffered();

    // --- endpoint side, on the strand ---

    static Result<std::shared_ptr<QuicConnection>> dial(std::shared_ptr<ConnectionHost> host,
                                                        asio::any_io_executor strand,
                                                        const asio::ip::udp::endpoint& local,
                                                        const asio::ip::udp::endpoint& remote,
                                                        const proto::ClientConfig& config,
                                                        std::string_view server_name);
    // `retried_dcid`: when `initial` came back with our Retry token, the
    // destination ID of the client's Initial before the Retry.
    static Result<std::shared_ptr<QuicConnection>> accept(
        std::shared_ptr<ConnectionHost> host, asio::any_io_executor strand,
        const asio::ip::udp::endpoint& local, const asio::ip::udp::endpoint& remote,
        const ngtcp2_pkt_hd& initial, const ngtcp2_cid* retried_dcid, const proto::ServerConfig& config);

    // Waits for the handshake to complete (or the connection to fail); a
    // client's, for the server to confirm it.
    asio::awaitable<Result<void>> handshake();
    // One datagram for this connection.
    void on_datagram(std::span<const std::uint8_t> data);
    // Sends whatever the connection has to send and re-arms its timer.
    void flush();
    // After a round of datagrams: runs the readers they brought data for at
    // once, rather than queueing them behind the answer, then sends the
    // answer (acknowledgements, and the credit those readers gave back).
    void after_receive();
    void on_writable();
    void close_now(std::uint64_t code, const std::string& reason);
    // Whether a server's client has sent a packet at the Handshake level,
    // which needs our first flight and the keys agreed with it.
    bool client_reached_handshake_level() const { return client_reached_handshake_level_; }
    // When the last datagram for this connection came (the steady clock in ns).
    std::uint64_t last_heard_ns() const { return last_heard_ns_; }
    // Ends a server's handshake (or one that failed and is lingering) at
    // once: its peer's next Initial finds no trace of it. A client that has
    // not reached the Handshake level is sent nothing, since the path may
    // carry nothing back; one that has is told the connection was refused.
    void give_up_handshake(Error why);

    asio::any_io_executor strand() const { return strand_; }
    // Our connection IDs that the endpoint routes to this connection.
    const std::vector<std::vector<std::uint8_t>>& routes() const { return routes_; }

    QuicConnection(std::shared_ptr<ConnectionHost> host, asio::any_io_executor strand,
                   const asio::ip::udp::endpoint& local, const asio::ip::udp::endpoint& remote,
                   const proto::TransportConfig& transport);
    ~QuicConnection();
    QuicConnection(const QuicConnection&) = delete;
    QuicConnection& operator=(const QuicConnection&) = delete;

private:
    friend class QuicSendStream;
    friend class QuicRecvStream;
    friend struct Ngtcp2Callbacks;

    enum class Phase { handshaking, open, closing, gone };

    // What a server learnt from the client's Initial.
    struct ServerStart {
        ngtcp2_cid original_dcid;
        const ngtcp2_cid* retry_scid;  // set when the Initial carried our Retry token
        ngtcp2_vec token;
    };
    Result<void> start(const ngtcp2_cid& dcid, const ngtcp2_cid& scid, const ServerStart* server,
                       std::uint32_t version, std::unique_ptr<proto::TlsSession> tls);
    ngtcp2_path path();
    void established();
    // A server gives up its handshake as `handshake_progress_limit` says.
    void watch_handshake_progress();
    // A client ends its handshake unless the server confirms it within `limit`.
    void expect_confirmation_within(std::chrono::nanoseconds limit);

    // Stream operations, on the strand.
    asio::awaitable<Result<bool>> read_exact(std::shared_ptr<StreamState> stream,
                                             std::span<std::uint8_t> out);
    asio::awaitable<Result<std::vector<std::uint8_t>>> read_some(std::shared_ptr<StreamState> stream,
                                                                 std::size_t most);
    // Once the bytes buffered so far are read: false when the peer finished
    // the stream, the error when no more can come, none while more may.
    std::optional<Result<bool>> end_of_reading(const StreamState& stream) const;
    asio::awaitable<Result<void>> write_all(std::shared_ptr<StreamState> stream,
                                            std::shared_ptr<const std::vector<std::uint8_t>> bytes);
    void finish(const std::shared_ptr<StreamState>& stream);
    void reset(const std::shared_ptr<StreamState>& stream, std::uint64_t code);
    void discard_incoming(const std::shared_ptr<StreamState>& stream);
    void stop_sending(const std::shared_ptr<StreamState>& stream, std::uint64_t code);
    void consumed(const StreamState& stream, std::size_t bytes);
    std::optional<Error> stream_write_error(const StreamState& stream) const;

    // Waits on a stream's progress (see QuicSendStream), in
    // quic_connection_waits.cpp; each tells whether it ended with what it
    // waited for.
    asio::awaitable<bool> until_little_waits(std::shared_ptr<StreamState> stream,
                                             std::chrono::steady_clock::duration longest);
    asio::awaitable<bool> until_little_unacked(std::shared_ptr<StreamState> stream);
    asio::awaitable<bool> until_unacked_within(std::shared_ptr<StreamState> stream, std::uint64_t bytes);

    // Sending.
    void schedule_flush();
    std::size_t datagram_room() const;
    // The peer is on this machine: the path is the loopback device, with no
    // MTU to discover and no queue for a burst to overflow.
    bool peer_on_loopback() const { return remote_.address().is_loopback(); }
    // What the path carries in about a round trip (round_trip_bytes.hpp).
    std::uint64_t round_trip_bytes_now() const;
    bool send_batch(const asio::ip::udp::endpoint& to, std::span<const std::uint8_t> packets,
                    std::size_t segment);
    std::shared_ptr<StreamState> next_sender();
    // How many more bytes may go in flight now, by `in_flight_limit_`, where
    // it binds before the congestion window.
    std::uint64_t room_in_flight(const ngtcp2_conn_stat& stat, ngtcp2_tstamp now);
    void arm_timer();
    void on_timer();

    // Ending.
    void fail(int liberr);
    void end(Error why, bool send_close, const ngtcp2_connection_close_error* ccerr);
    void drained();
    // Keeps the peer's application close, if it was one, and gives the
    // error the connection ends with.
    Error peer_closed();
    Error local_tls_error();

    std::shared_ptr<ConnectionHost> host_;
    asio::any_io_executor strand_;
    asio::ip::udp::endpoint local_;
    asio::ip::udp::endpoint remote_;
    proto::TransportConfig transport_;
    std::unique_ptr<ngtcp2_conn, Deleter> conn_;
    std::unique_ptr<proto::TlsSession> tls_;

    Phase phase_ = Phase::handshaking;
    bool confirmed_ = false;  // a client's handshake is confirmed (servers never set it)
    bool held_ = false;       // a server's peer not admitted yet: see admit()
    bool client_reached_handshake_level_ = false;
    std::uint64_t last_heard_ns_ = 0;
    std::optional<Error> ended_;
    std::optional<PeerClose> peer_close_;
    WakeSignal state_changed_;  // handshake done, connection ended

    std::map<std::int64_t, std::shared_ptr<StreamState>> streams_;
    std::deque<std::shared_ptr<StreamState>> incoming_;
    WakeSignal incoming_signal_;
    WakeSignal streams_available_;
    std::uint64_t unacked_ = 0;
    WakeSignal send_space_;
    // Streams whose reader has new data in the round being received.
    std::vector<std::shared_ptr<StreamState>> readers_to_wake_;
    std::int64_t last_sender_ = -1;
    std::uint64_t delivered_ = 0;             // bytes of our stream data the peer acknowledged
    std::uint64_t received_ = 0;              // bytes of the peer's stream data received
    InFlightLimit in_flight_limit_;           // towards a peer not on this machine
    StreamPacer pacer_;                       // by `in_flight_limit_`'s pace
    ngtcp2_tstamp paced_until_ = UINT64_MAX;  // when the pacer lets waiting data out

    struct PendingBatch {
        asio::ip::udp::endpoint to;
        std::vector<std::uint8_t> packets;
        std::size_t segment;
    };

    std::unique_ptr<std::uint8_t[]> tx_;   // tx_buffer_bytes: the packets of one pass
    std::deque<PendingBatch> pending_tx_;  // trains the socket refused for now, in order
    bool waiting_writable_ = false;
    bool flush_scheduled_ = false;
    std::vector<std::uint8_t> close_packet_;

    asio::steady_timer timer_;
    ngtcp2_tstamp armed_for_ = UINT64_MAX;
    asio::steady_timer drain_timer_;
    // A server's handshake without progress ends; a client's unconfirmed one.
    asio::steady_timer progress_timer_;

    std::vector<std::vector<std::uint8_t>> routes_;  // our connection IDs in the endpoint's map
};

}  // namespace ov::client
