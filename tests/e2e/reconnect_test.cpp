// When the host's program dies, the viewer's session window covers the
// screen with the reconnect overlay: it gives up at the user's word, or
// comes back once the host is there again and accepts. When the host ends
// the session, the closed overlay closes the window or connects again.
#include "tests/e2e/two_programs.hpp"

#include <QRegularExpression>

namespace ov::testing {
namespace {

using namespace std::chrono_literals;

// A session the host's side interrupted, with the viewer's session window
// still up and showing an overlay.
class SessionInterrupted : public TwoPrograms {
protected:
    void findTheSessionWindow() {
        const auto viewer = accessibleOf(*viewer_);
        ASSERT_TRUE(viewer);
        window_ = viewer->find(QStringLiteral("frame"), number_);
        ASSERT_TRUE(window_) << "the session window is not on the accessibility bus";
    }

    // Clicks the overlay's `button`: the session window goes, the program stays.
    void expectClosingBy(const Accessible& button, const QString& screenshot) {
        desk_->click(button.extents().center());
        const bool closed = sessionWindowsGoWithin(10s);
        keepScreenshot(screen_, screenshot);
        EXPECT_TRUE(closed) << "the session window stayed";
        EXPECT_TRUE(viewer_->running());
    }

    // The overlay with `overlayButton` goes and the one session window shows
    // the host's screen again.
    void expectTheSessionBack(const QString& overlayButton, const QString& screenshot) {
        const bool back =
            waitFor<bool>(20s, [&]() -> std::optional<bool> {
                if (window_->find(QStringLiteral("push button"), overlayButton) || !showsTheHostsScreen())
                    return std::nullopt;
                return true;
            }).has_value();
        keepScreenshot(screen_, screenshot);
        EXPECT_TRUE(back) << "the session window does not show the host's screen again";
        EXPECT_EQ(sessionWindows().size(), 1U);
    }

    std::optional<Accessible> window_;
};

class HostLost : public SessionInterrupted {
protected:
    // Kills the host's program and starts it again, and waits for the
    // session window's reconnect overlay, with its button (cancel_).
    void loseTheHost() {
        ASSERT_NO_FATAL_FAILURE(findTheSessionWindow());
        host_->kill();
        ASSERT_NO_FATAL_FAILURE(startHostAgain());
        // Its home window comes up over the session window, which the user
        // brings back to the front.
        const bool hostShown = waitFor<bool>(20s, [&]() -> std::optional<bool> {
                                   for (const auto& window : shownWindowsOf(*host_)) {
                                       if (window.title == "Orvane") return true;
                                   }
                                   return std::nullopt;
                               }).has_value();
        ASSERT_TRUE(hostShown) << "the host's home window did not show";
        desk_->raise(session_->id);
        // The session goes silent, the viewer notices after a while. Which
        // attempt it shows depends on how soon the host came back.
        static const QRegularExpression reconnecting(
            QStringLiteral("^Se ha perdido la conexión\\. Reconectando… \\(intento \\d+\\)$"));
        const auto lost = waitFor<Accessible>(20s, [&]() -> std::optional<Accessible> {
            const auto found = window_->findAll([](const Accessible& node) {
                return node.role() == QStringLiteral("label") && reconnecting.match(node.name()).hasMatch();
            });
            if (found.empty()) return std::nullopt;
            return found.front();
        });
        keepScreenshot(screen_, QStringLiteral("3-lost"));
        ASSERT_TRUE(lost) << "the session window shows no reconnect overlay";
        cancel_ = window_->find(QStringLiteral("push button"), QStringLiteral("Cancelar"));
        ASSERT_TRUE(cancel_) << "the reconnect overlay has no button to give up";
        EXPECT_TRUE(session_->rect.contains(cancel_->extents().center()));
    }

    std::optional<Accessible> cancel_;
};

TEST_F(HostLost, TheReconnectOverlaysCancelButtonClosesTheSessionWindow) {
    ASSERT_NO_FATAL_FAILURE(startPrograms());
    ASSERT_NO_FATAL_FAILURE(openSession());
    ASSERT_NO_FATAL_FAILURE(loseTheHost());

    expectClosingBy(*cancel_, QStringLiteral("4-cancelled"));
}

TEST_F(HostLost, TheSessionComesBackWhenTheHostAcceptsAgain) {
    ASSERT_NO_FATAL_FAILURE(startPrograms());
    ASSERT_NO_FATAL_FAILURE(openSession());
    ASSERT_NO_FATAL_FAILURE(loseTheHost());

    // An attempt that set out before the host was back waits for the dead
    // program's answer until the viewer gives up on it (a minute); the next
    // attempt finds the host.
    ASSERT_NO_FATAL_FAILURE(acceptOnTheHost(100s));
    expectTheSessionBack(QStringLiteral("Cancelar"), QStringLiteral("4-back"));
}

// The host's user ends the session from the sharing panel: the session
// window shows the closed overlay, which closes or connects again.
class HostEnded : public SessionInterrupted {
protected:
    void endFromTheHost() {
        ASSERT_NO_FATAL_FAILURE(findTheSessionWindow());
        const auto host = accessibleOf(*host_);
        ASSERT_TRUE(host);
        const auto disconnect = waitFor<Accessible>(
            10s, [&] { return host->find(QStringLiteral("push button"), QStringLiteral("Desconectar")); });
        ASSERT_TRUE(disconnect) << "the host's sharing panel has no Desconectar";
        desk_->click(disconnect->extents().center());
        close_ = waitFor<Accessible>(
            20s, [&] { return window_->find(QStringLiteral("push button"), QStringLiteral("Cerrar")); });
        again_ = window_->find(QStringLiteral("push button"), QStringLiteral("Volver a conectar"));
        keepScreenshot(screen_, QStringLiteral("3-ended"));
        ASSERT_TRUE(close_ && again_) << "the session window shows no closed overlay with its two buttons";
        // The host's sharing panel goes with the session, before anything
        // may ask the host again.
        ASSERT_TRUE(waitFor<bool>(10s, [&]() -> std::optional<bool> {
            if (shownPanelOf(*host_)) return std::nullopt;
            return true;
        })) << "the host still shows its sharing panel";
    }

    std::optional<Accessible> close_;
    std::optional<Accessible> again_;
};

TEST_F(HostEnded, TheClosedOverlaysCerrarClosesTheSessionWindow) {
    ASSERT_NO_FATAL_FAILURE(startPrograms());
    ASSERT_NO_FATAL_FAILURE(openSession());
    ASSERT_NO_FATAL_FAILURE(endFromTheHost());

    expectClosingBy(*close_, QStringLiteral("4-closed"));
}

TEST_F(HostEnded, TheClosedOverlaysVolverAConectarAsksTheHostAgain) {
    ASSERT_NO_FATAL_FAILURE(startPrograms());
    ASSERT_NO_FATAL_FAILURE(openSession());
    ASSERT_NO_FATAL_FAILURE(endFromTheHost());

    desk_->click(again_->extents().center());
    ASSERT_NO_FATAL_FAILURE(acceptOnTheHost());
    expectTheSessionBack(QStringLiteral("Cerrar"), QStringLiteral("4-again"));
}

}  // namespace
}  // namespace ov::testing
