/*
 * Brings up a host and a viewer in one process so that tests can run sessions between them.
 * SetUp() starts the host under a registered device and waits until it is online.
 * connectUnattended() then has the viewer make a session key, binds that key and the host's into a
 * token, and connects. What the viewer reports lands in a recording delegate, which is polled
 * through hasCall().
 */
#pragma once

// A host service with the real engine, online with the local web service and
// signalling server, and an engine viewer of this process that can reach it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "bindings/viewer.hpp"
#include "services/keychain/encryption_identity.hpp"
#include "testing/token/token_minter.hpp"
#include "tests/app/host/host_rig.hpp"
#include "tests/bindings/recording_delegates.hpp"

namespace ov::app::testing {

using bindings::testing::RecordingViewerDelegate;

// Searches the whole record, so a call from an earlier step counts as well.
inline bool hasCall(const RecordingViewerDelegate& events, const std::string& method) {
    for (const auto& call : events.calls()) {
        if (call.method == method) return true;
    }
    return false;
}

class HostEngine : public ::testing::Test {
protected:
    void SetUp() override {
        rig.host().start(local.client(), identity);
        ASSERT_TRUE(eventually([&] { return rig.host().state() == HostState::online(); }))
            << rig.host().state().message.toStdString();
        viewer->setSupportedCodecs({bindings::VideoCodec::h264});
    }

    void TearDown() override {
        // Done here so that the viewer is gone before the host and the local services are
        // destroyed.
        viewer->close();
        viewer.reset();
    }

    // A session token for this viewer, minted as the web service would, in `mode`.
    std::string sessionToken(const bindings::Bytes& viewerKey, const char* mode) {
        ov::testing::SessionClaims claims;
        claims.sid = "ses-engine";
        claims.tgt = identity.remoteID.toStdString();
        claims.mode = mode;
        claims.lbl = "Ana";
        claims.exp = ov::testing::unix_now() + 600;
        // Copies exactly 32 bytes, so the key passed in must have at least that many.
        std::copy_n(viewerKey.begin(), 32, claims.vk.begin());
        claims.hk = hostKey();
        return ov::testing::TokenMinter(local.seed).mint(claims.to_json());
    }

    // Loads the pair kept under this device's ID in the rig's keychain and hands out only the
    // public half.
    std::array<std::uint8_t, 32> hostKey() const {
        const auto pair = services::EncryptionIdentity(rig.keychain).load(identity.deviceID);
        return pair.value().publicKey;
    }

    // Waits for both ends, since the viewer and the host report the session separately. A failed
    // ASSERT leaves only this function, so a caller that goes on must check for it.
    void connectUnattended() {
        const bindings::Bytes key = viewer->newSessionKey();
        const auto host = hostKey();
        viewer->connect(local.serverInfo(), sessionToken(key, "unattended"),
                        bindings::Bytes(host.begin(), host.end()));
        ASSERT_TRUE(eventually([&] { return hasCall(*events, "onConnected"); }));
        ASSERT_TRUE(eventually([&] { return rig.host().state().isSharing(); }));
    }

    // The order of these members matters: `identity` is registered through `local`, and `viewer`
    // is built on `events`.
    LocalServices local;
    HostRig rig{false};
    services::DeviceIdentity identity = local.registerDevice(QStringLiteral("Mac de Ana"));
    std::shared_ptr<RecordingViewerDelegate> events = std::make_shared<RecordingViewerDelegate>();
    std::unique_ptr<bindings::Viewer> viewer = std::make_unique<bindings::Viewer>(events);
};

}  // namespace ov::app::testing
