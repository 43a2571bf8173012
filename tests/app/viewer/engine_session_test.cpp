// Sessions with the real engine: a host of this process, the local
// signalling server and the local web service.
#include <QClipboard>
#include <QGuiApplication>

#include "bindings/kit_conversions.hpp"
#include "tests/app/viewer/engine_rig.hpp"
#include "tests/kit/support/encoded_clip.hpp"

namespace ov::app::testing {
namespace {

using State = ViewerSession::State;

TEST_F(EngineSession, AnAnonymousSessionShowsFramesAndCarriesInputAndClipboard) {
    makeSession(engineServices());
    // Starts with the viewer computer's identity and no account, so the grant is ended through the
    // anonymous route checked at the end.
    session->start(api, viewerComputer.identity, false);
    acceptAndConnect();

    // Frames.
    ASSERT_TRUE(waitUntil([&] { return host->hasViewer(); }));
    const auto clip = kit::testing::encodeClip(kit::VideoCodec::h264, 320, 240, 3);
    for (const auto& frame : clip) EXPECT_TRUE(host->sendFrame(bindings::videoFrame(frame.encoded)));
    ASSERT_TRUE(waitUntil([&] { return session->sink().videoSize() == QSize(320, 240); }));
    // Statistics are refreshed on the virtual clock, so each poll moves it one interval on;
    // waiting in real time alone would never fill them.
    ASSERT_TRUE(waitUntil([&] {
        advance(ViewerSession::statsInterval);
        return session->stats().width == 320;
    }));
    EXPECT_EQ(session->stats().height, 240);
    EXPECT_GT(session->stats().fps, 0);

    // Input, once the host allows control.
    host->setControlAllowed(true);
    // The permission has to arrive first, because input sent before it would be dropped and
    // hostCall would wait in vain.
    ASSERT_TRUE(waitUntil([&] { return session->controlAllowed(); }));
    session->sendInput(kit::RemoteInput::move(0.25, 0.75));
    const auto input = hostCall("onInput");
    ASSERT_TRUE(input);
    EXPECT_EQ(input->argument<bindings::InputEvent>(0), bindings::InputEvent::mouseMove(0.25f, 0.75f));

    // The clipboard, both ways.
    QClipboard* clipboard = QGuiApplication::clipboard();
    host->sendClipboard("copiado en el anfitrión");
    ASSERT_TRUE(waitUntil([&] { return clipboard->text() == QStringLiteral("copiado en el anfitrión"); }));
    // Set only after the host's text has arrived. The first onClipboard call must then carry this
    // text, which also shows that the host's own text was not echoed back.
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
    // The code must be requested before signing in, since codeFor() is dereferenced below to read
    // it.
    ASSERT_TRUE(await(api->sendCode(QStringLiteral("eva@orvane.test"))).ok());
    ASSERT_TRUE(await(api->signIn(QStringLiteral("eva@orvane.test"),
                                  *web.service().codeFor(QStringLiteral("eva@orvane.test"))))
                    .ok());
    makeSession(engineServices());
    // Without an identity, the signed-in account is what authorises the session, and its grant
    // uses the account routes.
    session->start(api, noIdentity, true);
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
    // The first attempt is due on the virtual clock, so the session stays in this state until the
    // test advances it.
    ASSERT_TRUE(waitUntil([&] { return session->reconnectAttempt() == 1; }))
        << session->state().text().toStdString();
    EXPECT_EQ(session->state(), State::connecting(QString()));

    // The host must be back before the clock moves, or the attempt would find nobody. This also
    // installs a fresh recorder, so acceptAndConnect() below counts its calls from index 0 again.
    startHost();
    advance(1s);
    acceptAndConnect();
    // A successful connection resets the count, so a later loss would start again from the first
    // attempt.
    EXPECT_EQ(session->reconnectAttempt(), 0);
    EXPECT_FALSE(session->reconnectGaveUp());
}

}  // namespace
}  // namespace ov::app::testing
