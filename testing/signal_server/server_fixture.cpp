/*
 * Sets up a signalling server for tests, either started in this process or described by `remote`,
 * and mints tokens that it accepts. Tokens last 600 seconds from the moment they are minted.
 */
#include "testing/signal_server/server_fixture.hpp"

#include <utility>

#include "testing/must.hpp"

namespace ov::testing {

// `minter` must stay declared before `server`: members are built in declaration order, and the
// server is started with the minter's public key.
ServerFixture::ServerFixture() : server(must(SignalServer::start({.token_key = minter.public_key()}))) {}

ServerFixture::ServerFixture(std::shared_ptr<const proto::TransportConfig> transport)
    : server(
          must(SignalServer::start({.token_key = minter.public_key(), .transport = std::move(transport)}))) {}

ServerFixture::ServerFixture(const asio::ip::address& listen_on)
    : server(must(SignalServer::start({.listen = {listen_on, 0}, .token_key = minter.public_key()}))) {}

ServerFixture::ServerFixture(client::ServerInfo remote, TokenMinter minter)
    : minter(std::move(minter)), remote(std::move(remote)) {}

client::ServerInfo ServerFixture::server_info() const {
    // One of the two is expected to be set: without `remote`, `server` is dereferenced.
    return remote ? *remote : server->server_info();
}

std::string ServerFixture::device_token(const std::string& remote_id) const {
    return minter.mint(
        {{"typ", "device"}, {"sub", "device-" + remote_id}, {"rid", remote_id}, {"exp", unix_now() + 600}});
}

std::string ServerFixture::session_token(const std::string& target, const std::string& sid) const {
    SessionClaims claims;
    claims.tgt = target;
    claims.sid = sid;
    claims.exp = unix_now() + 600;
    return minter.mint(claims.to_json());
}

}  // namespace ov::testing
