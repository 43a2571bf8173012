#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "proto/base/log.hpp"
#include "testing/engines/local_host.hpp"
#include "testing/scripted_viewer/scripted_viewer.hpp"

namespace ov::client::testing {

using namespace std::chrono_literals;

// Whether the host logs that it gave a peer up for `reason`, waiting for it:
// the peer may see its connection closed before the host writes the line.
inline bool logs_peer_failure(const ov::log::Capture& log, const std::string& reason) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!log.contains(ov::log::Level::debug, "peer connection failed", {reason})) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A registered Host that accepts every announced session, on a local
// signalling server; viewers are scripted.
class SessionFixture : public ov::testing::LocalHost {
public:
    explicit SessionFixture(PeerLimits peers = {}) : LocalHost(peers) {}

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
        EXPECT_TRUE((*viewer)->ask(grant(sid, (*viewer)->key().public_key)));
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
};

}  // namespace ov::client::testing
