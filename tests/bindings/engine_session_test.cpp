#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "bindings/core_functions.hpp"
#include "bindings/host.hpp"
#include "bindings/viewer.hpp"
#include "testing/signal_server/server_fixture.hpp"
#include "tests/bindings/recording_delegates.hpp"

// The bindings over the real libov_client.so: a host and a viewer of this
// process meet through a local signalling server.
namespace ov::bindings::testing {
namespace {

constexpr const char* remoteId = "123456789";

// Waits up to ten seconds for `done`.
template <class Condition>
bool eventually(Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class EngineSession : public ::testing::Test {
protected:
    // A session token that lets this viewer key reach this host key.
    std::string sessionToken(const Bytes& viewerKey, const Bytes& hostKey) const {
        ov::testing::SessionClaims claims;
        claims.sid = "session-bindings";
        claims.tgt = remoteId;
        claims.exp = ov::testing::unix_now() + 600;
        std::copy_n(viewerKey.begin(), 32, claims.vk.begin());
        claims.hk.emplace();
        std::copy_n(hostKey.begin(), 32, claims.hk->begin());
        return fixture.minter.mint(claims.to_json());
    }

    ov::testing::ServerFixture fixture;
    ServerInfo server{fixture.server_info().host, fixture.server_info().port,
                      fixture.server_info().cert_sha256};
};

TEST_F(EngineSession, AHostAndAViewerMeetAndInputCrosses) {
    EXPECT_EQ(coreVersion(), "0.1.0 (protocolo 4)");

    const IdentityKey identity = generateIdentityKey();
    ASSERT_EQ(identity.secret.size(), 32u);
    EXPECT_EQ(identityPublicKey(identity.secret), identity.publicKey);

    auto hostEvents = std::make_shared<RecordingHostDelegate>();
    auto viewerEvents = std::make_shared<RecordingViewerDelegate>();
    const std::weak_ptr<RecordingHostDelegate> hostWatch = hostEvents;
    const std::weak_ptr<RecordingViewerDelegate> viewerWatch = viewerEvents;
    auto host = std::make_unique<Host>(hostEvents);
    const Bytes apiKey(fixture.minter.public_key().begin(), fixture.minter.public_key().end());
    host->start(server, fixture.device_token(remoteId), identity.secret, {apiKey}, "");
    // Registered before start returned.
    ASSERT_FALSE(hostEvents->calls().empty());
    EXPECT_EQ(hostEvents->calls().front().method, "onRegistered");
    EXPECT_EQ(hostEvents->calls().front().argument<std::string>(0), remoteId);

    auto viewer = std::make_unique<Viewer>(viewerEvents);
    const Bytes sessionKey = viewer->newSessionKey();
    ASSERT_EQ(sessionKey.size(), 32u);
    viewer->connect(server, sessionToken(sessionKey, identity.publicKey), identity.publicKey);

    const auto incoming = hostEvents->waitFor("onIncoming");
    ASSERT_TRUE(incoming);
    host->accept(incoming->argument<std::string>(0));

    const auto hostSide = hostEvents->waitFor("onViewerConnected");
    const auto viewerSide = viewerEvents->waitFor("onConnected");
    ASSERT_TRUE(hostSide && viewerSide);
    const auto code = hostSide->argument<std::string>(2);
    EXPECT_EQ(code.size(), 7u);
    EXPECT_EQ(viewerSide->argument<std::string>(1), code);
    EXPECT_TRUE(eventually([&] { return host->hasViewer(); }));

    const auto press = InputEvent::mouseButton(MouseButton::right, true, 0.25f, 0.75f, 2);
    viewer->sendInput(press);
    const auto input = hostEvents->waitFor("onInput");
    ASSERT_TRUE(input);
    EXPECT_EQ(input->argument<InputEvent>(0), press);

    viewer->close();
    viewer.reset();
    host.reset();
    hostEvents.reset();
    viewerEvents.reset();
    // The engine let both delegates go once its objects were gone.
    EXPECT_TRUE(eventually([&] { return hostWatch.expired() && viewerWatch.expired(); }));
}

TEST_F(EngineSession, DeclaredErrorsOfTheEngineArriveAsCoreError) {
    try {
        identityPublicKey(Bytes(31, 1));
        ADD_FAILURE() << "a 31-byte secret was taken";
    } catch (const CoreError& error) {
        EXPECT_EQ(error, CoreError::invalidArgument("la clave debe tener 32 bytes"));
    }
    EXPECT_EQ(hidFromWindowsScancode(0x1E, false), 0x04);
    EXPECT_EQ(hidFromWindowsScancode(0x1E, true), 0);
    EXPECT_EQ(hidFromWindowsScancode(0x45, false), 0x48);
}

}  // namespace
}  // namespace ov::bindings::testing
