/*
 * Runs a signalling server in a forked child and keeps the address it can be reached at. The child
 * takes the minter's public key, starts the server and sends one line with host, port and
 * certificate hash. The parent's constructor blocks until it has read that line, so a finished
 * object has a server that has started.
 */
#include "testing/peers/server_process.hpp"

#include <gtest/gtest.h>

#include <exception>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "testing/must.hpp"
#include "testing/signal_server/signal_server.hpp"

namespace ov::testing {
namespace {

// The server's process: reports how to reach the server, then serves until
// the parent closes the channel.
int run_server(const FixtureKey& token_key, Channel& channel) {
    auto server = must(SignalServer::start({.token_key = token_key}));
    const client::ServerInfo info = server->server_info();
    channel.send(info.host + " " + std::to_string(info.port) + " " + info.cert_sha256);
    try {
        // Lines that come are dropped; the error `receive` throws at the end of the channel is the
        // way out.
        for (;;) channel.receive();
    } catch (const std::runtime_error&) {
        // The parent is done.
    }
    return 0;
}

client::ServerInfo read_info(Channel& channel) {
    std::istringstream words(channel.receive());
    client::ServerInfo info;
    if (!(words >> info.host >> info.port >> info.cert_sha256)) throw std::runtime_error("no server address");
    return info;
}

}  // namespace

ServerProcess::ServerProcess()
    : process_([key = minter_.public_key()](Channel& channel) { return run_server(key, channel); }),
      info_(read_info(process_.channel())) {}

ServerProcess::~ServerProcess() {
    try {
        // An exception must not leave a destructor, so it becomes a test failure.
        process_.finish();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "server process: " << e.what();
    }
}

ServerFixture ServerProcess::fixture() {
    return ServerFixture(info_, std::move(minter_));
}

}  // namespace ov::testing
