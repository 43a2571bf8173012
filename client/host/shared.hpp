#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "client/audio/audio_out.hpp"
#include "client/host/closing_streams.hpp"
#include "client/host/delegate_call.hpp"
#include "client/host/host_delegate.hpp"
#include "client/host/pending_sessions.hpp"
#include "client/host/viewer_channel.hpp"
#include "client/lib/bounded_queue.hpp"
#include "client/net/quic_connection.hpp"
#include "client/net/quic_endpoint.hpp"
#include "client/token/session_token.hpp"
#include "proto/crypto/secret_bytes.hpp"
#include "proto/messages/peer.hpp"
#include "proto/messages/signalling.hpp"
#include "proto/tls/fingerprint.hpp"

namespace ov::client {

// What token verification and the session keys need, built by the start.
struct Trust {
    // The web service's token-signing keys, in the order the application gave them.
    std::vector<SigningKey> api_keys;
    // Expected token issuer; empty switches the issuer check off.
    std::string issuer;
    // This host's long-term X25519 identity key pair.
    proto::SecretKey identity_secret;
    proto::PublicKey identity_public{};
};

// How long a peer has to be admitted once its session stream exists.
inline constexpr std::chrono::seconds default_hello_limit{10};

// The attached viewer: the session it belongs to and the way into it.
struct ViewerLink {
    std::string session_id;
    std::shared_ptr<ViewerChannel> channel;
};

// The host's displays and the one being shown.
struct DisplaySet {
    std::vector<proto::DisplayInfo> displays;
    std::uint32_t current = 0;
};

// One registration with the signalling server: everything a successful
// start made. Shared by reference count between the host's operations and
// the run's tasks; the fields without their own lock never change after
// construction.
struct Shared {
    Shared(std::shared_ptr<HostDelegate> delegate, QuicEndpoint endpoint,
           std::shared_ptr<QuicConnection> server, QueueSender<proto::ClientToServer> server_tx,
           std::vector<proto::SocketAddr> local_addrs, Trust trust, std::string remote_id,
           proto::Fingerprint fingerprint, bool control_allowed,
           std::chrono::milliseconds hello_limit = default_hello_limit)
        : delegate(std::move(delegate)),
          endpoint(std::move(endpoint)),
          server(std::move(server)),
          server_tx(std::move(server_tx)),
          local_addrs(std::move(local_addrs)),
          trust(std::move(trust)),
          remote_id(std::move(remote_id)),
          fingerprint(fingerprint),
          control_allowed(control_allowed),
          hello_limit(hello_limit),
          audio_out([this](bool sending) {
              call_delegate("on_audio_sending", [&] { this->delegate->on_audio_sending(sending); });
          }) {}

    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    const std::shared_ptr<HostDelegate> delegate;
    // The run's only endpoint: accepts peers ("ov-peer/1") and carries the
    // server connection. `Host::stop` closes it.
    QuicEndpoint endpoint;
    const std::shared_ptr<QuicConnection> server;
    // Every message to the server after registration goes through it.
    QueueSender<proto::ClientToServer> server_tx;
    // This host's LAN addresses with the endpoint's port.
    const std::vector<proto::SocketAddr> local_addrs;

    PendingSessions pending;

    std::mutex viewer_mutex;
    std::optional<ViewerLink> viewer;  // guarded by viewer_mutex

    std::mutex displays_mutex;
    DisplaySet displays;  // guarded by displays_mutex

    // Screen sizes the viewer may ask for; none until the application sets them.
    std::mutex resolutions_mutex;
    std::optional<std::vector<proto::Resolution>> resolutions;  // guarded by resolutions_mutex

    // The next frame sent to the viewer must be a key frame.
    std::atomic<bool> keyframe_wanted{false};

    const Trust trust;
    const std::string remote_id;
    // SHA-256 of the run's TLS certificate.
    const proto::Fingerprint fingerprint;
    // Whether the viewer may control this computer.
    std::atomic<bool> control_allowed;
    // Held while the viewer's input, clipboard or screen-size request is
    // checked against the permission and handed to the application, and
    // while the permission changes: once turning control off has returned,
    // nothing that needs control reaches the application. Recursive, so that
    // a delegate that turns control off from inside such a call does not wait
    // for itself.
    std::recursive_mutex control_gate;
    // Set when the run stops: control stays off whatever is asked later.
    bool control_ended = false;  // guarded by control_gate
    // How long a relay stream's viewer has to be admitted.
    const std::chrono::milliseconds hello_limit;

    // System-audio sending, for at most one session at a time.
    audio::AudioSending audio_out;

    // Relayed streams whose last words are still on their way to the server.
    const std::shared_ptr<ClosingStreams> closing_streams = std::make_shared<ClosingStreams>();
};

}  // namespace ov::client
