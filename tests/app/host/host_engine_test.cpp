// The host service with the real engine, a real engine viewer, the local web
// service and signalling server, and the viewer's input injected into a
// private X server.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdlib>

#include "services/web/base64url.hpp"
#include "tests/app/host/host_engine_fixture.hpp"
#include "tests/app/host/host_test_environment.hpp"
#include "tests/app/host/x_pointer.hpp"
#include "tests/client/audio/pulse_daemon.hpp"

namespace ov::app::testing {
namespace {

using namespace std::chrono_literals;

bindings::Bytes bytes(const QByteArray& data) {
    return bindings::Bytes(data.begin(), data.end());
}

// Reads the position anew on each call, so it can be polled while injected input is still on its
// way to the private X server.
std::pair<int, int> pointer() {
    return pointerPosition(testXDisplay());
}

// Nothing is started in the body: the test relies on the fixture's set-up having registered the
// host already. It checks both ends, the ID the host reports and the signalling server's entry for
// it.
TEST_F(HostEngine, RegistersUnderTheRemoteIDOfItsToken) {
    EXPECT_EQ(rig.host().remoteID(), identity.remoteID);
    EXPECT_TRUE(local.signal->host_client(identity.remoteID.toStdString()));
}

TEST_F(HostEngine, AnAttendedRequestIsRefusedAfterItsTimeOut) {
    const bindings::Bytes key = viewer->newSessionKey();
    const services::DeviceIdentity viewerDevice = local.registerDevice(QStringLiteral("Portátil"));
    // The session key goes out with the request, so it has to exist first. The byte array gets an
    // explicit size because raw key bytes may include zeros, which would cut short a string-style
    // copy.
    const auto grant = await(local.client()->anonymousSession(
        viewerDevice, identity.remoteID,
        QByteArray(reinterpret_cast<const char*>(key.data()), qsizetype(key.size()))));
    ASSERT_TRUE(grant.ok());
    // The host key is optional in the grant and is dereferenced just below, so its absence has to
    // end the test here.
    ASSERT_TRUE(grant->hostKey);
    viewer->connect(local.serverInfo(), grant->token.toStdString(),
                    bytes(*services::fromBase64URL(*grant->hostKey)));
    ASSERT_TRUE(eventually([&] { return rig.host().incoming().has_value(); }));
    EXPECT_EQ(rig.panels->calls.count(QStringLiteral("showIncoming")), 1);

    // The attended request expires on the rig's manual clock, so no real minute passes. The next
    // line checks without polling, which means the expiry has to take effect inside advance().
    // What reaches the viewer and the server crosses threads or sockets and is waited for in real
    // time.
    rig.clock.advance(60s);
    EXPECT_FALSE(rig.host().incoming());
    EXPECT_TRUE(eventually([&] { return hasCall(*events, "onClosed"); }));
    const auto reject = local.signal->received().wait_for_message<proto::to_server::Reject>(5s);
    ASSERT_TRUE(reject);
    EXPECT_EQ(reject->reason, "La otra persona ha rechazado la conexión");
    // Checked last, once the refusal has arrived: an absent call would prove little while the
    // attempt was still under way.
    EXPECT_FALSE(hasCall(*events, "onConnected"));
}

TEST_F(HostEngine, AnUnattendedViewerGetsFramesClipboardAndControl) {
    connectUnattended();
    EXPECT_EQ(rig.host().state(), HostState::sharing(QStringLiteral("Ana"), true));
    // Frames of the synthetic picture, encoded as the viewer asked.
    ASSERT_TRUE(eventually([&] { return hasCall(*events, "onFrame"); }));
    const auto frame = events->waitFor("onFrame")->argument<bindings::VideoFrame>(0);
    EXPECT_EQ(frame.codec, bindings::VideoCodec::h264);
    EXPECT_EQ(frame.width, 1920u);
    EXPECT_EQ(frame.height, 1080u);

    // The clipboard is tried in both directions with different texts, so an echo of the viewer's
    // own text cannot satisfy the second check.
    viewer->sendClipboard("copiado en el visor");
    EXPECT_TRUE(eventually(
        [] { return QGuiApplication::clipboard()->text() == QStringLiteral("copiado en el visor"); }));
    QGuiApplication::clipboard()->setText(QStringLiteral("copiado en el anfitrión"));
    EXPECT_TRUE(eventually([&] {
        // Looks through all the recorded calls instead of the first one, since an earlier
        // clipboard message may carry another text.
        for (const auto& call : events->calls()) {
            if (call.method == "onClipboard" && call.argument<std::string>(0) == "copiado en el anfitrión")
                return true;
        }
        return false;
    }));

    // The whole X screen is the main display of a server without monitors' names.
    viewer->sendInput(bindings::InputEvent::mouseMove(0.5f, 0.25f));
    // The event carries fractions of the display. On a 1280 x 720 screen, 0.5 gives 640 and 0.25
    // gives 180; one pixel of slack covers rounding. The 1920 x 1080 of the frames plays no part
    // in it.
    EXPECT_TRUE(eventually([&] {
        const auto [x, y] = pointer();
        return std::abs(x - 640) <= 1 && std::abs(y - 180) <= 1;
    })) << pointer().first
        << "," << pointer().second;
}

TEST_F(HostEngine, LosingTheServerWhileSharingEndsTheSession) {
    connectUnattended();
    // Presses the button and never sends the release, so only the end of the session can bring it
    // up.
    viewer->sendInput(bindings::InputEvent::mouseButton(bindings::MouseButton::left, true, 0.5f, 0.5f, 1));
    // Waits for the press to reach the X server; otherwise the later check for a raised button
    // could pass without it ever having gone down.
    ASSERT_TRUE(eventually([] { return firstButtonHeld(testXDisplay()); }));
    const auto client = local.signal->host_client(identity.remoteID.toStdString());
    ASSERT_TRUE(client);
    ASSERT_TRUE(local.signal->end_control_stream(*client));
    ASSERT_TRUE(eventually(
        [&] { return rig.host().state() == HostState::offline(QStringLiteral("Reconectando…")); }));
    EXPECT_TRUE(eventually([&] { return hasCall(*events, "onClosed"); }));
    // The button the viewer held goes up with the session.
    EXPECT_TRUE(eventually([] { return !firstButtonHeld(testXDisplay()); }));
    // The reconnection delay runs on the manual clock and is over within 3 s. Coming online again
    // still needs real exchanges with the server, hence the polling.
    rig.clock.advance(3s);
    EXPECT_TRUE(eventually([&] { return rig.host().state() == HostState::online(); }));
}

TEST_F(HostEngine, FilesAViewerSendsLandInTheDownloadFolderAndAreAnnounced) {
    connectUnattended();
    QTemporaryDir outbox;
    const QString path = outbox.filePath(QStringLiteral("informe.txt"));
    {
        // The inner scope closes the file, which flushes its contents to disk before the viewer
        // reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("contenido del informe");
    }
    viewer->sendFiles({path.toStdString()});
    ASSERT_TRUE(eventually([&] { return rig.host().received().has_value(); }));
    const QString folder = HostService::filesFolder();
    EXPECT_EQ(rig.host().received(),
              (ReceivedFiles{QStringLiteral("Ana"), folder, {QStringLiteral("informe.txt")}, std::nullopt}));
    QFile landed(folder + QStringLiteral("/informe.txt"));
    ASSERT_TRUE(landed.open(QIODevice::ReadOnly));
    EXPECT_EQ(landed.readAll(), QByteArray("contenido del informe"));
    EXPECT_EQ(rig.sound->plays, 1);
    rig.host().revealReceived();
    ASSERT_EQ(rig.revealer->revealed.size(), 1);
    // The revealer is given canonical paths, so the expected one is resolved in the same way.
    EXPECT_EQ(rig.revealer->revealed.front(), QStringList{QFileInfo(landed).canonicalFilePath()});
    QDir(folder).removeRecursively();
}

TEST_F(HostEngine, SystemAudioIsSentWhileTheViewerWantsIt) {
    client::audio::testing::PulseDaemon pulse;
    const std::string failure = pulse.start();
    ASSERT_TRUE(failure.empty()) << failure;
    // Set before the session starts, so that whatever opens audio afterwards finds the private
    // daemon through the environment.
    qputenv("PULSE_SERVER", QByteArray::fromStdString(pulse.server()));
    connectUnattended();
    ASSERT_TRUE(eventually([&] { return viewer->canPlayAudio(); }));
    // Connecting may already have shown the sharing panel, so the later check is for one call more
    // than this count.
    const auto sharingPanels = rig.panels->calls.count(QStringLiteral("showSharing"));

    viewer->setAudio(true);
    ASSERT_TRUE(eventually([&] { return rig.host().sendingAudio(); }));
    // The sharing panel is shown again, with its audio line.
    EXPECT_EQ(rig.panels->calls.count(QStringLiteral("showSharing")), sharingPanels + 1);
    EXPECT_TRUE(eventually([&] { return viewer->audioPacketsReceived() > 0; }));

    viewer->setAudio(false);
    EXPECT_TRUE(eventually([&] { return !rig.host().sendingAudio(); }));
    // The variable belongs to the whole process and the daemon ends with this test, so later tests
    // must not inherit its address.
    qunsetenv("PULSE_SERVER");
}

}  // namespace
}  // namespace ov::app::testing
