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

    void TearDown() override {
        if (viewer) viewer->close();
    }

    // A host registered with `identity` and a viewer, in a session the host accepted.
    void meet(const IdentityKey& identity) {
        host = std::make_unique<Host>(hostEvents);
        const Bytes apiKey(fixture.minter.public_key().begin(), fixture.minter.public_key().end());
        host->start(server, fixture.device_token(remoteId), identity.secret, {apiKey}, "");
        ASSERT_FALSE(hostEvents->calls().empty());

        viewer = std::make_unique<Viewer>(viewerEvents);
        const Bytes sessionKey = viewer->newSessionKey();
        ASSERT_EQ(sessionKey.size(), 32u);
        viewer->connect(server, sessionToken(sessionKey, identity.publicKey), identity.publicKey);

        const auto incoming = hostEvents->waitFor("onIncoming");
        ASSERT_TRUE(incoming);
        host->accept(incoming->argument<std::string>(0));
        ASSERT_TRUE(hostEvents->waitFor("onViewerConnected") && viewerEvents->waitFor("onConnected"));
        ASSERT_TRUE(eventually([&] { return host->hasViewer(); }));
    }

    ov::testing::ServerFixture fixture;
    ServerInfo server{fixture.server_info().host, fixture.server_info().port,
                      fixture.server_info().cert_sha256};
    std::shared_ptr<RecordingHostDelegate> hostEvents = std::make_shared<RecordingHostDelegate>();
    std::shared_ptr<RecordingViewerDelegate> viewerEvents = std::make_shared<RecordingViewerDelegate>();
    std::unique_ptr<Host> host;
    std::unique_ptr<Viewer> viewer;
};

TEST_F(EngineSession, AHostAndAViewerMeetAndInputCrosses) {
    EXPECT_EQ(coreVersion(), "0.1.0 (protocolo 4)");

    const IdentityKey identity = generateIdentityKey();
    ASSERT_EQ(identity.secret.size(), 32u);
    EXPECT_EQ(identityPublicKey(identity.secret), identity.publicKey);

    ASSERT_NO_FATAL_FAILURE(meet(identity));
    const std::weak_ptr<RecordingHostDelegate> hostWatch = hostEvents;
    const std::weak_ptr<RecordingViewerDelegate> viewerWatch = viewerEvents;
    // Registered before start returned.
    EXPECT_EQ(hostEvents->calls().front().method, "onRegistered");
    EXPECT_EQ(hostEvents->calls().front().argument<std::string>(0), remoteId);
    const auto code = hostEvents->waitFor("onViewerConnected")->argument<std::string>(2);
    EXPECT_EQ(code.size(), 7u);
    EXPECT_EQ(viewerEvents->waitFor("onConnected")->argument<std::string>(1), code);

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

// The engine refuses ill-formed UTF-8 as a broken contract; texts of this
// side that are not UTF-8 (bytes from the local system) cross to it with
// each ill-formed sequence replaced by U+FFFD, at the top level and inside records.
TEST_F(EngineSession, TextsThatAreNotUTF8CrossRepaired) {
    ASSERT_NO_FATAL_FAILURE(meet(generateIdentityKey()));
    host->setDisplays({DisplayInfo{7, "Pantalla\xE9", 640, 480}, DisplayInfo{8, "\xF0\x9F\x96", 320, 240}},
                      7);
    const auto displays = viewerEvents->waitFor("onDisplays");
    ASSERT_TRUE(displays);
    EXPECT_EQ(displays->argument<std::vector<DisplayInfo>>(0),
              (std::vector<DisplayInfo>{{7, "Pantalla\uFFFD", 640, 480}, {8, "\uFFFD", 320, 240}}));

    host->disconnectViewer("Adi\xF3s");
    const auto closed = viewerEvents->waitFor("onClosed");
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->argument<std::string>(0), "Adi\uFFFDs");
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
