#pragma once

#include <asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "client/net/quic_endpoint.hpp"
#include "client/net/quic_stream.hpp"
#include "proto/messages/values.hpp"
#include "proto/tls/fingerprint.hpp"

namespace ov::client::viewer {

// A direct connection to the host and the session's stream on it.
struct DirectPath {
    std::shared_ptr<QuicConnection> connection;
    QuicStream stream;
};

// Dials every address of the host at once from `endpoint`, pinned to the
// host's certificate, and returns the first connection that is up and opens
// a stream, with that stream. Gives up `window` after the dials started, or
// at once when every dial has failed; dials still running then are abandoned.
asio::awaitable<std::optional<DirectPath>> connect_direct(std::shared_ptr<QuicEndpoint> endpoint,
                                                          std::vector<proto::SocketAddr> addresses,
                                                          proto::Fingerprint pin,
                                                          std::chrono::steady_clock::duration window);

}  // namespace ov::client::viewer
