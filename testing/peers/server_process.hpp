#pragma once

#include "client/lib/records.hpp"
#include "testing/peers/peer_process.hpp"
#include "testing/signal_server/server_fixture.hpp"
#include "testing/token/token_minter.hpp"

namespace ov::testing {

// A local signalling server (with its relay) in a process of its own, as the
// server is in real use: relayed traffic does not share the host's engine
// runtime. Build it before anything in this process has started the runtime.
class ServerProcess {
public:
    ServerProcess();
    // Ends the server's process; a failure of it fails the running test.
    ~ServerProcess();

    // What an engine host needs of this server: how to reach it and the key
    // that signs the tokens it accepts. Hands the key over: call it once.
    ServerFixture fixture();

private:
    TokenMinter minter_;
    PeerProcess process_;
    client::ServerInfo info_;
};

}  // namespace ov::testing
