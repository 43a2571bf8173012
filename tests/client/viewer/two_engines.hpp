#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "client/host/host.hpp"
#include "client/lib/identity.hpp"
#include "client/viewer/viewer.hpp"
#include "tests/client/host/session_delegate.hpp"
#include "tests/client/viewer/recording_delegate.hpp"
#include "tests/testing/signal_server/signal_harness.hpp"

namespace ov::client {

using namespace std::chrono_literals;

inline constexpr auto wait = 10000ms;
inline const std::string remote_id = "123456789";

// An engine host and an engine viewer on one local signalling server.
struct TwoEngines {
    TwoEngines() {
        host_delegate->when_incoming = [this](const std::string& session_id) { host.accept(session_id); };
        const auto& secret = identity.secret.bytes();
        const auto& key = fixture.minter.public_key();
        auto started = host.start(fixture.server->server_info(), fixture.device_token(remote_id),
                                  {secret.begin(), secret.end()}, {{key.begin(), key.end()}}, "");
        EXPECT_TRUE(started.ok()) << started.error().message;
    }

    // Connects the viewer and waits until both sides hold the session.
    void connect() {
        const proto::PublicKey viewer_key = viewer->new_session_key();
        ASSERT_TRUE(
            viewer->connect(fixture.server->server_info(), grant(viewer_key), identity.public_key).ok());
        ASSERT_TRUE(viewer_delegate->wait_for("connected", wait));
        ASSERT_TRUE(host_delegate->wait_for("connected session-7", wait));
    }

    // Lets the closing tasks finish before the next case or the process's
    // exit, where a task still running would outlive the objects it uses.
    ~TwoEngines() {
        viewer.reset();
        host.stop();
        fixture.server.reset();
        std::this_thread::sleep_for(250ms);
    }

    // The session token the web service would grant this viewer for the host.
    std::string grant(const proto::PublicKey& viewer_key) const {
        ov::testing::SessionClaims claims;
        claims.sid = "session-7";
        claims.tgt = remote_id;
        claims.exp = ov::testing::signal::unix_now() + 600;
        claims.vk = viewer_key;
        claims.hk = identity.public_key;
        return fixture.minter.mint(claims.to_json());
    }

    ov::testing::signal::ServerFixture fixture;
    IdentityKey identity = generate_identity_key();
    std::shared_ptr<testing::SessionDelegate> host_delegate = std::make_shared<testing::SessionDelegate>();
    Host host{host_delegate};
    std::shared_ptr<RecordingDelegate> viewer_delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<Viewer> viewer = Viewer::create(viewer_delegate);
};

}  // namespace ov::client
