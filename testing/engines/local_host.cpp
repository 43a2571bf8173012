/*
 * Starts an engine host against the fixture's signalling server and mints the session tokens
 * viewers present; the host is started with the public key of the same minter that signs them.
 */
#include "testing/engines/local_host.hpp"

#include <stdexcept>
#include <utility>

namespace ov::testing {

LocalHost::LocalHost(client::PeerLimits peers) : LocalHost(ServerFixture(), peers) {}

LocalHost::LocalHost(ServerFixture server_side, client::PeerLimits peers)
    : ServerFixture(std::move(server_side)), host(delegate, {}, peers) {
    // Set before the start, so that no session can be announced while the hook is missing.
    delegate->when_incoming = [this](const std::string& session_id) { host.accept(session_id); };
    auto started = start_host();
    if (!started.ok()) throw std::runtime_error("the host did not start: " + started.error().message);
}

Result<void, client::CoreError> LocalHost::start_host() {
    const auto& secret = identity.secret.bytes();
    const auto& key = minter.public_key();
    return host.start(server_info(), device_token(host_remote_id), {secret.begin(), secret.end()},
                      {{key.begin(), key.end()}}, "");
}

std::string LocalHost::grant(const std::string& sid, const proto::PublicKey& viewer_key) const {
    SessionClaims claims;
    claims.sid = sid;
    claims.tgt = host_remote_id;
    claims.exp = unix_now() + 600;
    // Ties the token to one viewer key, so a new session key needs a new grant.
    claims.vk = viewer_key;
    claims.hk = identity.public_key;
    return minter.mint(claims.to_json());
}

}  // namespace ov::testing
