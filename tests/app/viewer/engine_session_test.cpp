// Sessions with the real engine: a host of this process, the local
// signalling server and the local web service.
#include <QClipboard>
#include <QGuiApplication>

#include "bindings/core_functions.hpp"
#include "bindings/host.hpp"
#include "bindings/kit_conversions.hpp"
#include "testing/must.hpp"
#include "testing/signal_server/signal_server.hpp"
#include "tests/app/viewer/session_rig.hpp"
#include "tests/bindings/recording_delegates.hpp"
#include "tests/kit/support/encoded_clip.hpp"

namespace ov::app::testing {
namespace {

using bindings::testing::DelegateCall;
using bindings::testing::RecordingHostDelegate;
using State = ViewerSession::State;

class EngineSession : public SessionRig {
protected:
    void SetUp() override {
        SessionRig::SetUp();
        const auto& key = web.service().signingPublicKey();
        signalling = ov::testing::must(ov::testing::SignalServer::start({.token_key = key}));
        const client::ServerInfo info = signalling->server_info();
        server = {info.host, info.port, info.cert_sha256};
        web.service().setRelay(ov::testing::RelayAddress{QString::fromStdString(info.host), info.port,
                                                         QString::fromStdString(info.cert_sha256)});
        hostComputer = registerComputer(QStringLiteral("Anfitrión"), bytes(identity.publicKey));
        startHost();
    }

    // The host is stopped and its last report awaited before it goes, so that
    // no engine thread still calls into the test when the process exits.
    void TearDown() override {
        SessionRig::TearDown();
        host->stop();
        EXPECT_TRUE(hostCall("onDisconnected"));
        host.reset();
    }

    static QByteArray bytes(const bindings::Bytes& key) {
        return QByteArray(reinterpret_cast<const char*>(key.data()), static_cast<qsizetype>(key.size()));
    }

    // A host run of this computer's identity, registered under its remote ID.
    void startHost() {
        hostEvents = std::make_shared<RecordingHostDelegate>();
        host = std::make_unique<bindings::Host>(hostEvents);
        const auto& key = web.service().signingPublicKey();
        host->start(server, hostComputer.deviceToken.toStdString(), identity.secret,
                    {bindings::Bytes(key.begin(), key.end())}, "");
    }

    ViewerSessionServices engineServices() {
        ViewerSessionServices made = services();
        made.makeViewer = engineViewerFactory();
        return made;
    }

    // The `index`th call of `method` the host reported, waiting for it.
    std::optional<DelegateCall> hostCall(std::string_view method, std::size_t index = 0) {
        std::optional<DelegateCall> found;
        waitUntil([&] {
            std::size_t seen = 0;
            for (const DelegateCall& call : hostEvents->calls()) {
                if (call.method == method && seen++ == index) {
                    found = call;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // The session connects once the host accepts it; both show the same code.
    void acceptAndConnect(std::size_t incoming = 0) {
        const auto request = hostCall("onIncoming", incoming);
        ASSERT_TRUE(request);
        host->accept(request->argument<std::string>(0));
        ASSERT_TRUE(waitUntil([&] { return session->state().isConnected(); }))
            << session->state().text().toStdString();
        const auto connected = hostCall("onViewerConnected", incoming);
        ASSERT_TRUE(connected);
        EXPECT_EQ(session->securityCode(),
                  std::optional<QString>(QString::fromStdString(connected->argument<std::string>(2))));
    }

    bindings::IdentityKey identity = bindings::generateIdentityKey();
    std::unique_ptr<ov::testing::SignalServer> signalling;
    bindings::ServerInfo server;
    std::shared_ptr<RecordingHostDelegate> hostEvents;
    std::unique_ptr<bindings::Host> host;
};

TEST_F(EngineSession, AnAnonymousSessionShowsFramesAndCarriesInputAndClipboard) {
    makeSession(engineServices());
    session->start(api, viewerComputer.identity, false);
    acceptAndConnect();

    // Frames.
    ASSERT_TRUE(waitUntil([&] { return host->hasViewer(); }));
    const auto clip = kit::testing::encodeClip(kit::VideoCodec::h264, 320, 240, 3);
    for (const auto& frame : clip) EXPECT_TRUE(host->sendFrame(bindings::videoFrame(frame.encoded)));
    ASSERT_TRUE(waitUntil([&] { return session->sink().videoSize() == QSize(320, 240); }));
    ASSERT_TRUE(waitUntil([&] {
        advance(ViewerSession::statsInterval);
        return session->stats().width == 320;
    }));
    EXPECT_EQ(session->stats().height, 240);
    EXPECT_GT(session->stats().fps, 0);

    // Input, once the host allows control.
    host->setControlAllowed(true);
    ASSERT_TRUE(waitUntil([&] { return session->controlAllowed(); }));
    session->sendInput(kit::RemoteInput::move(0.25, 0.75));
    const auto input = hostCall("onInput");
    ASSERT_TRUE(input);
    EXPECT_EQ(input->argument<bindings::InputEvent>(0), bindings::InputEvent::mouseMove(0.25f, 0.75f));

    // The clipboard, both ways.
    QClipboard* clipboard = QGuiApplication::clipboard();
    host->sendClipboard("copiado en el anfitrión");
    ASSERT_TRUE(waitUntil([&] { return clipboard->text() == QStringLiteral("copiado en el anfitrión"); }));
    clipboard->setText(QStringLiteral("copiado en el visor"));
    const auto copied = hostCall("onClipboard");
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->argument<std::string>(0), "copiado en el visor");

    // Closing ends the connection and the grant.
    session->close();
    EXPECT_TRUE(hostCall("onViewerDisconnected"));
    ASSERT_TRUE(waitUntil([&] { return requestsOn(QStringLiteral("api/v1/anon/sessions/{id}/end")) == 1; }));
    EXPECT_EQ(session->state(), State::closed(QStringLiteral("Sesión cerrada")));
}

TEST_F(EngineSession, AnAccountSessionConnectsAndEndsItsGrant) {
    ASSERT_TRUE(await(api->sendCode(QStringLiteral("eva@orvane.test"))).ok());
    ASSERT_TRUE(await(api->signIn(QStringLiteral("eva@orvane.test"),
                                  *web.service().codeFor(QStringLiteral("eva@orvane.test"))))
                    .ok());
    makeSession(engineServices());
    session->start(api, std::nullopt, true);
    acceptAndConnect();
    EXPECT_EQ(requestsOn(QStringLiteral("api/v1/sessions")), 1);
    session->close();
    ASSERT_TRUE(waitUntil([&] { return requestsOn(QStringLiteral("api/v1/sessions/{id}/end")) == 1; }));
}

TEST_F(EngineSession, AHostThatComesBackIsRejoined) {
    makeSession(engineServices());
    session->start(api, viewerComputer.identity, false);
    acceptAndConnect();

    // The host's link is cut: the session notices the loss and waits for its first attempt.
    host->stop();
    ASSERT_TRUE(waitUntil([&] { return session->reconnectAttempt() == 1; }))
        << session->state().text().toStdString();
    EXPECT_EQ(session->state(), State::connecting(QString()));

    startHost();
    advance(1s);
    acceptAndConnect();
    EXPECT_EQ(session->reconnectAttempt(), 0);
    EXPECT_FALSE(session->reconnectGaveUp());
}

}  // namespace
}  // namespace ov::app::testing
