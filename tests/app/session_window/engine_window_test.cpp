// A session window over a session with the real engine and a host of this
// process, through the local signalling server and web service, on Xvfb.
// Screenshots go to the build folder.
#include <QDir>
#include <QImage>
#include <QTest>
#include <QToolBar>
#include <set>

#include "app/session_window/latency_label.hpp"
#include "app/session_window/remote_screen_view.hpp"
#include "app/session_window/security_code_badge.hpp"
#include "app/session_window/session_overlay.hpp"
#include "app/session_window/session_status_group.hpp"
#include "app/session_window/stats_panel.hpp"
#include "bindings/kit_conversions.hpp"
#include "tests/app/session_window/window_rig.hpp"
#include "tests/app/viewer/engine_rig.hpp"
#include "tests/kit/support/encoded_clip.hpp"
#include "tests/kit/support/qstring_printer.hpp"

namespace ov::app::testing {
namespace {

void keepScreenshot(QWidget& window, const QString& name) {
    const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(window.grab().save(folder + u'/' + name + QStringLiteral(".png")));
}

// The video-range luma of a shown colour.
int lumaOf(QRgb colour) {
    const double full = 0.299 * qRed(colour) + 0.587 * qGreen(colour) + 0.114 * qBlue(colour);
    return static_cast<int>(16 + full * 219 / 255);
}

class EngineWindow : public WithEngineHost<WindowRig> {
protected:
    void SetUp() override {
        WithEngineHost::SetUp();
        makeSession(engineServices());
    }

    // The host accepts; the badge then shows the code the host was given.
    void acceptAndConnect() {
        WithEngineHost::acceptAndConnect();
        settle();
        ASSERT_NE(status->badge(), nullptr);
        EXPECT_EQ(status->badge()->code(), session->securityCode());
        EXPECT_FALSE(window->overlay()->isVisible());
    }

    // The window with the status group in a toolbar, as the program shows it.
    void openWithToolbar() {
        openWindow();
        status = new SessionStatusGroup(*session);
        window->addToolBar(QStringLiteral("Sesión"))->addWidget(status);
        window->resize(900, 600);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    SessionStatusGroup* status = nullptr;
};

TEST_F(EngineWindow, ShowsTheHostsPictureTakesInputSurvivesTheHostsLossAndEndsWithTheWindow) {
    openWithToolbar();
    session->setShowStats(true);
    session->start(api, viewerComputer.identity, false);
    settle();
    keepScreenshot(*window, QStringLiteral("session-connecting"));
    acceptAndConnect();

    // The host's picture fills the screen.
    ASSERT_TRUE(waitUntil([&] { return host->hasViewer(); }));
    const auto clip = kit::testing::encodeClip(kit::VideoCodec::h264, 320, 240, 3);
    for (const auto& frame : clip) EXPECT_TRUE(host->sendFrame(bindings::videoFrame(frame.encoded)));
    ASSERT_TRUE(waitUntil([&] { return window->screen()->input().videoSize() == QSize(320, 240); }));
    QTest::qWait(200);  // the last picture is painted
    kit::RemoteInputView& input = window->screen()->input();
    const QRect picture = input.videoRect().toRect();
    const QImage shown = input.grab().toImage();
    const kit::PixelBuffer& sent = clip.back().captured.pixelBuffer;
    int matched = 0;
    std::set<int> lumas;
    for (int gy = 1; gy < 8; ++gy) {
        for (int gx = 1; gx < 8; ++gx) {
            const int x = 320 * gx / 8;
            const int y = 240 * gy / 8;
            const int expected = sent.plane(0)[y * sent.stride(0) + x];
            const QPoint at(picture.left() + x * picture.width() / 320,
                            picture.top() + y * picture.height() / 240);
            const int seen = lumaOf(shown.pixel(at * shown.devicePixelRatio()));
            matched += std::abs(seen - expected) <= 24;
            lumas.insert(expected / 16);
        }
    }
    keepScreenshot(*window, QStringLiteral("session-connected"));
    EXPECT_GE(matched, 45) << "of 49 points of the host's picture";
    EXPECT_GE(lumas.size(), 3u) << "the picture is a pattern, not one colour";

    // The statistics follow the session.
    ASSERT_TRUE(waitUntil([&] {
        advance(ViewerSession::statsInterval);
        return session->stats().width == 320;
    }));
    settle();
    ASSERT_NE(window->statsPanel(), nullptr);
    EXPECT_TRUE(window->statsPanel()->shownRows()[0].value.startsWith(QStringLiteral("320×240 · ")));

    // A click on the picture's centre reaches the host.
    host->setControlAllowed(true);
    ASSERT_TRUE(waitUntil([&] { return session->controlAllowed(); }));
    settle();
    ASSERT_TRUE(input.isControlling());
    QTest::mouseClick(&input, Qt::LeftButton, {}, picture.center());
    const auto press = hostCall("onInput");
    ASSERT_TRUE(press);
    const auto event = press->argument<bindings::InputEvent>(0);
    const auto* button = std::get_if<bindings::InputEvent::MouseButtonChange>(&event.action);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->down);
    EXPECT_NEAR(button->x, 0.5, 0.01);
    EXPECT_NEAR(button->y, 0.5, 0.01);

    // The host goes: the window shows the reconnection, and the host's return ends it.
    host->stop();
    ASSERT_TRUE(hostCall("onDisconnected"));
    ASSERT_TRUE(waitUntil([&] { return session->reconnectAttempt() == 1; }));
    settle();
    EXPECT_TRUE(window->overlay()->isVisible());
    EXPECT_EQ(window->overlay()->content().reconnectLine,
              QStringLiteral("Se ha perdido la conexión. Reconectando… (intento 1)"));
    EXPECT_EQ(overlayButtons(), QStringList{QStringLiteral("Cancelar")});
    EXPECT_EQ(status->badge(), nullptr);
    keepScreenshot(*window, QStringLiteral("session-reconnecting"));
    startHost();
    advance(std::chrono::seconds(1));
    acceptAndConnect();

    // Minimised, the session goes on.
    window->showMinimized();
    QTest::qWait(100);
    EXPECT_TRUE(session->state().isConnected());
    window->showNormal();

    // Closing the window ends the session and its grant.
    window->close();
    EXPECT_TRUE(hostCall("onViewerDisconnected"));
    ASSERT_TRUE(waitUntil([&] { return requestsOn(QStringLiteral("api/v1/anon/sessions/{id}/end")) >= 1; }));
    EXPECT_EQ(session->state(), ViewerSession::State::closed(QStringLiteral("Sesión cerrada")));
}

TEST_F(EngineWindow, CancelWhileReconnectingClosesTheWindowAndTheSession) {
    openWithToolbar();
    session->start(api, viewerComputer.identity, false);
    acceptAndConnect();
    host->stop();
    ASSERT_TRUE(hostCall("onDisconnected"));
    ASSERT_TRUE(waitUntil([&] { return session->reconnectAttempt() == 1; }));
    settle();
    clickOverlay(QStringLiteral("Cancelar"));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(session->state(), ViewerSession::State::closed(QStringLiteral("Sesión cerrada")));
    EXPECT_EQ(session->reconnectAttempt(), 0);
    startHost();
}

}  // namespace
}  // namespace ov::app::testing
