#pragma once

#include <asio/awaitable.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "client/lib/records.hpp"
#include "client/net/quic_endpoint.hpp"
#include "client/viewer/session_loop.hpp"
#include "proto/crypto/secret_bytes.hpp"

namespace ov::client::viewer {

// Everything one connection attempt owns, handed over by `Viewer::connect`.
struct AttemptInputs {
    ServerInfo server;
    std::string session_token;
    std::vector<proto::VideoCodec> codecs;
    // The viewer's X25519 secret for this connection.
    proto::SecretKey session_key;
    // The host's identity public key, as the session grant gave it.
    proto::PublicKey host_key{};
    std::shared_ptr<QuicEndpoint> endpoint;
    std::shared_ptr<ViewerDelegate> delegate;
    Queues queues;
    std::shared_ptr<SessionFlags> flags;
    bool force_relay = false;
    ViewerTiming timing;
    // Set once the viewer has given this connection up: it reports nothing more.
    std::shared_ptr<const std::atomic<bool>> abandoned;
};

// One whole attempt to reach the host, then the session with it: the server
// link, the request with the session token, the wait for the host's answer,
// a direct connection or else the server's relay, the Hello handshake and
// the key agreement. Reports its progress through `on_status`. Ends with the
// reason of an orderly end, or with the failure.
asio::awaitable<Result<SessionEnd>> run_attempt(AttemptInputs inputs);

}  // namespace ov::client::viewer
