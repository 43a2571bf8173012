#pragma once

#include <memory>
#include <string>

#include "client/host/host.hpp"
#include "client/lib/identity.hpp"
#include "proto/crypto/secret_bytes.hpp"
#include "testing/engines/session_delegate.hpp"
#include "testing/signal_server/server_fixture.hpp"

namespace ov::testing {

// An engine Host registered as `host_remote_id` with a local signalling
// server; its delegate accepts every session announced to it. Throws when
// the host does not start.
class LocalHost : public ServerFixture {
public:
    static constexpr const char* host_remote_id = "123456789";

    explicit LocalHost(client::PeerLimits peers = {});
    // The same on the server that `server_side` stands for.
    explicit LocalHost(ServerFixture server_side, client::PeerLimits peers = {});

    // Starts `host` again as `host_remote_id`; the constructor's start.
    Result<void, client::CoreError> start_host();

    // The session token the web service would grant the viewer with the
    // session key `viewer_key` for this host under session id `sid`.
    std::string grant(const std::string& sid, const proto::PublicKey& viewer_key) const;

    client::IdentityKey identity = client::generate_identity_key();
    std::shared_ptr<SessionDelegate> delegate = std::make_shared<SessionDelegate>();
    client::Host host;
};

}  // namespace ov::testing
