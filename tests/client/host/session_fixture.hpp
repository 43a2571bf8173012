#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "client/host/host.hpp"
#include "testing/scripted_viewer/scripted_viewer.hpp"
#include "testing/signal_server/signal_server.hpp"
#include "testing/token/token_minter.hpp"
#include "tests/client/host/session_delegate.hpp"

namespace ov::client::testing {

using namespace std::chrono_literals;

inline const std::string host_remote_id = "123456789";

inline std::uint64_t now_seconds() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

// A registered Host with a session delegate that accepts every announced
// session, on a local signalling server; viewers are scripted.
class SessionFixture {
public:
    explicit SessionFixture(PeerLimits peers = {}) : host(delegate, {}, peers) {
        auto started = ov::testing::SignalServer::start({.token_key = signer.public_key()});
        EXPECT_TRUE(started.ok()) << started.error().text();
        server = std::move(*started);
        delegate->when_incoming = [this](const std::string& session_id) { host.accept(session_id); };
        const std::string device_token = signer.mint(
            {{"typ", "device"}, {"sub", "device-1"}, {"rid", host_remote_id}, {"exp", now_seconds() + 3600}});
        const auto& secret = identity.secret.bytes();
        const auto& key = signer.public_key();
        auto running = host.start(server->server_info(), device_token, {secret.begin(), secret.end()},
                                  {{key.begin(), key.end()}}, "");
        EXPECT_TRUE(running.ok()) << running.error().message;
    }

    // Lets the closing tasks finish before the next case or the process's
    // exit, where a task still running would outlive the objects it uses.
    ~SessionFixture() {
        host.stop();
        server.reset();
        std::this_thread::sleep_for(250ms);
    }

    // A viewer whose session `sid` the host has accepted, with the server's `PeerInfo`.
    struct Asked {
        std::unique_ptr<ov::testing::ScriptedViewer> viewer;
        proto::to_client::PeerInfo info;
    };
    Asked ask(const std::string& sid) {
        auto viewer = ov::testing::ScriptedViewer::connect(server->server_info());
        EXPECT_TRUE(viewer.ok()) << viewer.error().text();
        ov::testing::SessionClaims claims;
        claims.sid = sid;
        claims.tgt = host_remote_id;
        claims.exp = now_seconds() + 3600;
        claims.vk = (*viewer)->key().public_key;
        claims.hk = identity.public_key;
        EXPECT_TRUE((*viewer)->ask(signer.mint(claims.to_json())));
        auto info = (*viewer)->wait_peer_info(10s);
        EXPECT_TRUE(info.has_value());
        return {std::move(*viewer), info.value_or(proto::to_client::PeerInfo{})};
    }

    // A viewer admitted on a direct connection (or through the relay); its
    // comparison code in `code`.
    struct Admitted : Asked {
        std::string code;
    };
    Admitted admit(const std::string& sid, bool direct = true) {
        Asked asked = ask(sid);
        auto opened = direct ? asked.viewer->open_direct(asked.info) : asked.viewer->open_relay(asked.info);
        EXPECT_TRUE(opened.ok()) << opened.error().text();
        EXPECT_TRUE(asked.viewer->send_plain(asked.viewer->hello(asked.info)));
        auto code = asked.viewer->finish_handshake(identity.public_key, sid);
        EXPECT_TRUE(code.ok()) << code.error().text();
        EXPECT_TRUE(delegate->wait_for("connected " + sid));
        return {{std::move(asked.viewer), std::move(asked.info)}, code.ok() ? *code : ""};
    }

    ov::testing::TokenMinter signer;
    IdentityKey identity = generate_identity_key();
    std::shared_ptr<SessionDelegate> delegate = std::make_shared<SessionDelegate>();
    std::unique_ptr<ov::testing::SignalServer> server;
    Host host;
};

}  // namespace ov::client::testing
