#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "testing/signal_server/signal_server.hpp"
#include "testing/token/token_minter.hpp"

namespace ov::testing {

// A running local signalling server and the key that signs the tokens it
// accepts. Throws when the server does not start.
struct ServerFixture {
    ServerFixture();
    // The same, granting each client connection what `transport` says (a
    // server that grants few streams, or none).
    explicit ServerFixture(std::shared_ptr<const proto::TransportConfig> transport);
    // The same, listening on `listen_on` with a port the system chooses.
    explicit ServerFixture(const asio::ip::address& listen_on);
    // A server that runs elsewhere (another process) and accepts the tokens
    // `minter` signs; `server` stays empty.
    ServerFixture(client::ServerInfo remote, TokenMinter minter);

    // How a client reaches the server.
    client::ServerInfo server_info() const;

    // A device token that registers a host as `remote_id`.
    std::string device_token(const std::string& remote_id) const;

    // A session token for the host `target` under session id `sid`.
    std::string session_token(const std::string& target, const std::string& sid) const;

    TokenMinter minter;
    std::unique_ptr<SignalServer> server;
    std::optional<client::ServerInfo> remote;
};

}  // namespace ov::testing
