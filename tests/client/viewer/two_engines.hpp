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

namespace ov::client::testing {

// An engine host, registered and accepting every session, and an engine
// viewer, on one local signalling server.
struct TwoEngines {
    static inline const std::string remote_id = "123456789";

    explicit TwoEngines(ViewerTiming timing = {}) : viewer(Viewer::create(viewer_delegate, timing)) {
        host_delegate->when_incoming = [this](const std::string& session_id) { host.accept(session_id); };
        const auto& secret = identity.secret.bytes();
        const auto& key = fixture.minter.public_key();
        auto started = host.start(fixture.server->server_info(), fixture.device_token(remote_id),
                                  {secret.begin(), secret.end()}, {{key.begin(), key.end()}}, "");
        EXPECT_TRUE(started.ok()) << started.error().message;
    }

    // Lets the closing tasks finish before the next case or the process's
    // exit, where a task still running would outlive the objects it uses.
    ~TwoEngines() {
        viewer.reset();
        host.stop();
        fixture.server.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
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

    // Connects the viewer to the host with a fresh session key.
    Result<void, CoreError> connect() {
        const proto::PublicKey viewer_key = viewer->new_session_key();
        return viewer->connect(fixture.server->server_info(), grant(viewer_key), identity.public_key);
    }

    // Connects with the host's sound allowed, and waits until the viewer
    // knows that it may ask for it.
    void connect_with_audio_allowed() {
        host_delegate->audio = true;
        ASSERT_TRUE(connect().ok());
        ASSERT_TRUE(viewer_delegate->wait_for("connected"));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!viewer->can_play_audio() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(viewer->can_play_audio());
    }

    ov::testing::signal::ServerFixture fixture;
    IdentityKey identity = generate_identity_key();
    std::shared_ptr<SessionDelegate> host_delegate = std::make_shared<SessionDelegate>();
    Host host{host_delegate};
    std::shared_ptr<RecordingDelegate> viewer_delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<Viewer> viewer;
};

}  // namespace ov::client::testing
