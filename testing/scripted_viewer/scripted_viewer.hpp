#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client/lib/identity.hpp"
#include "client/lib/records.hpp"
#include "proto/base/result.hpp"
#include "proto/messages/peer.hpp"
#include "proto/messages/signalling.hpp"
#include "proto/tls/transport_config.hpp"

// A viewer for testing hosts, built on the engine's transport and protocol
// pieces: it asks the local signalling server for a session, reaches the
// host directly or through the relay, and then says exactly what the test
// tells it to, in plain or sealed, well-formed or not. Everything the host
// sends once the keys are agreed is recorded.
namespace ov::testing {

class ScriptedViewer {
public:
    using Millis = std::chrono::milliseconds;

    // Connects to the signalling server from an endpoint of its own on loopback.
    static Result<std::unique_ptr<ScriptedViewer>> connect(const client::ServerInfo& server);

    struct State;
    explicit ScriptedViewer(std::shared_ptr<State> state);
    ~ScriptedViewer();
    ScriptedViewer(const ScriptedViewer&) = delete;
    ScriptedViewer& operator=(const ScriptedViewer&) = delete;

    // The viewer's session key; the session token's `vk` names its public half.
    const client::IdentityKey& key() const;

    // Asks the server for a session (`Connect` with `session_token`).
    bool ask(std::string session_token);
    // The server's `PeerInfo`, once the host accepted the session.
    std::optional<proto::to_client::PeerInfo> wait_peer_info(Millis limit);

    // Opens the session stream: a connection to the host's first address,
    // pinned to its certificate; or `RelayRequest`, then a stream on the
    // server connection introduced with `JoinRelay`.
    // `transport`: what the viewer's side of the direct connection grants
    // and keeps (a small receive window, say).
    Result<void> open_direct(
        const proto::to_client::PeerInfo& info,
        std::shared_ptr<const proto::TransportConfig> transport = proto::transport_config());
    Result<void> open_relay(const proto::to_client::PeerInfo& info);

    // The Hello of a well-behaved viewer for `info`.
    proto::to_host::Hello hello(const proto::to_client::PeerInfo& info,
                                std::vector<proto::VideoCodec> codecs = {proto::VideoCodec::Hevc}) const;

    // Plain writes, before any key exists.
    bool send_plain(const proto::ViewerToHost& message);
    bool send_raw(std::vector<std::uint8_t> bytes);

    // Reads the host's plain `HostKey`, derives the session keys and starts
    // recording the host's sealed messages. Gives the comparison code, or the
    // read's error (the host refused the viewer).
    Result<std::string> finish_handshake(const proto::PublicKey& host_identity,
                                         const std::string& session_id);

    // Sealed writes, once the keys exist; `send_tampered` changes one bit of
    // the sealed body, `send_sealed_bytes` seals bytes that need not decode.
    bool send(const proto::ViewerToHost& message);
    bool send_tampered(const proto::ViewerToHost& message);
    bool send_sealed_bytes(std::span<const std::uint8_t> plaintext);
    // Finishes the viewer's direction of the session stream.
    bool finish();
    // From now on, closes the direct connection the moment the host's
    // `Closed` arrives, before the test sees it, as a viewer quick to leave does.
    void hang_up_on_closed();
    // From now on, reads the host's next message only `interval` after the
    // last; or reads nothing more, leaving what the host sends waiting in the
    // transport, as a viewer that stopped reading does.
    void read_every(Millis interval);
    void stop_reading();
    // Asks the host to stop sending on the session stream, as a viewer that
    // wants nothing more of it does; its own direction stays open.
    void ask_host_to_stop_sending();

    // Sends `message` again and again until the host stops taking them: at
    // least `backlog` bytes of them wait in the viewer's transport, unsent
    // for want of the host's credit, and none has gone for a while. Gives how
    // many were sent; none when a write failed or `limit` ran out first.
    std::optional<std::size_t> send_until_host_stops_taking(const proto::ViewerToHost& message,
                                                            std::size_t backlog, Millis limit);

    // The next sealed message from the host, waiting at most `limit`.
    std::optional<proto::HostToViewer> next(Millis limit);
    // Skips messages until one of type T arrives.
    template <class T>
    std::optional<T> next_of(Millis limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            auto message = next(left);
            if (!message) return std::nullopt;
            if (auto* wanted = std::get_if<T>(&*message)) return std::move(*wanted);
        }
    }
    // Waits until the host's direction has ended; how it ended ("" for a
    // clean end of stream, else the read error's text).
    std::optional<std::string> wait_host_gone(Millis limit);
    // Waits until the direct connection has ended, and tells why.
    std::string wait_connection_closed();

private:
    std::shared_ptr<State> state_;
};

}  // namespace ov::testing
