// Every window the program opens lies within its screen's available area,
// frame included: a default size the area has no room for is reduced to fit,
// never below the window's minimum. The program runs once for each screen;
// with no window manager on it, the windows have no frame.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include "app/account/account_sheet.hpp"
#include "app/home/home_window.hpp"
#include "app/session_tools/file_browser_sheet.hpp"
#include "app/session_window/remote_screen_view.hpp"
#include "app/session_window/session_window.hpp"
#include "app/shell/application.hpp"
#include "app/shell/demo_mode.hpp"
#include "app/shell/viewer_session_adapter.hpp"
#include "kit/frames/pixel_buffer.hpp"
#include "tests/app/shell/demo_application.hpp"
#include "tests/app/shell/shell_test_environment.hpp"
#include "tests/kit/support/qrect_printer.hpp"

namespace ov::app {
namespace {

using testing::keepScreenshot;

// Long enough for any machine to have applied a window's geometry.
constexpr int settleTimeoutMs = 20'000;

QRect availableArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

QString screenName() {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    return QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
}

// Whether `window` is on screen with its frame inside the available area.
bool withinArea(const QWidget& window) {
    return window.isVisible() && availableArea().contains(window.frameGeometry());
}

std::string placement(const QWidget& window) {
    return ::testing::PrintToString(window.frameGeometry()) + " on " +
           ::testing::PrintToString(availableArea());
}

class WindowsOnScreen : public DemoApplicationTest {
protected:
    HomeWindow& openHome() {
        orvane.scenes().openHome();
        return *qobject_cast<HomeWindow*>(orvane.scenes().home());
    }

    SessionWindow& openSession() {
        if (!sessionID) sessionID = orvane.model().connect(QStringLiteral("908341527"));
        orvane.scenes().openSession(*sessionID);
        return *qobject_cast<SessionWindow*>(orvane.scenes().sessionWindow(*sessionID));
    }

    ViewerSession& session() { return *viewerSession(orvane.model(), *sessionID); }

    std::optional<QUuid> sessionID;
};

TEST_F(WindowsOnScreen, EachWindowOpensWithinTheAvailableAreaAsLargeAsItHasRoomFor) {
    struct Opening {
        const char* name;
        std::function<QWidget&()> open;
        // The size the window opens at where there is room: its own fixed size when none.
        std::optional<QSize> wanted;
    };
    const Opening openings[] = {
        {"home", [&]() -> QWidget& { return openHome(); }, HomeWindow::kDefaultSize},
        {"session", [&]() -> QWidget& { return openSession(); }, SessionWindow::kDefaultSize},
        {"settings",
         [&]() -> QWidget& {
             orvane.scenes().openSettings();
             return *orvane.scenes().settings();
         },
         std::nullopt},
        {"sign-in sheet",
         [&]() -> QWidget& {
             emit openHome().signInRequested();
             return *orvane.scenes().home()->findChild<AccountSheet*>();
         },
         std::nullopt},
        {"file browser",
         [&]() -> QWidget& {
             SessionWindow& window = openSession();
             session().setShowFileBrowser(true);
             return *window.findChild<FileBrowserSheet*>();
         },
         FileBrowserSheet::kDefaultSize},
    };
    for (const Opening& opening : openings) {
        QWidget& window = opening.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << opening.name;
        const QSize minimum = window.minimumSize();
        // Without a frame the whole area is the room.
        const QSize expected =
            opening.wanted.value_or(minimum).boundedTo(availableArea().size()).expandedTo(minimum);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return withinArea(window) && window.size() == expected; }, settleTimeoutMs))
            << opening.name << " at " << placement(window) << ", expected of size "
            << ::testing::PrintToString(QRect(QPoint(), expected));
        keepScreenshot(window, screenName() + u'-' + QString::fromLatin1(opening.name).replace(u' ', u'-'));
    }
}

// The statistics panel sits in the picture's bottom-trailing corner: a window
// that stands out of the screen cuts it off.
TEST_F(WindowsOnScreen, TheStatisticsPanelOfANewSessionWindowIsWhole) {
    SessionWindow& window = openSession();
    session().setShowStats(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.statsPanel() != nullptr; }));
    const auto panelOnScreen = [&] {
        const StatsPanel* panel = window.statsPanel();
        return QRect(panel->mapToGlobal(QPoint(0, 0)), panel->size());
    };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return withinArea(window) && availableArea().contains(panelOnScreen()); }, settleTimeoutMs))
        << ::testing::PrintToString(panelOnScreen()) << " in a window at " << placement(window);
    keepScreenshot(window, screenName() + QStringLiteral("-statistics"));
}

// Fitted to the remote picture, the window takes as much of the area as the
// picture's shape allows; a picture so wide or so tall that the window's
// minimum wins keeps the window on the area all the same.
TEST_F(WindowsOnScreen, ASessionWindowFittedToItsPictureStaysWithinTheArea) {
    SessionWindow& window = openSession();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    struct Picture {
        const char* what;
        QSize size;
    };
    const Picture pictures[] = {
        {"a wide screen", {1920, 1080}},
        {"a strip of screens side by side", {4000, 200}},
        {"a strip of screens one above the other", {200, 4000}},
    };
    for (const Picture& picture : pictures) {
        session().sink().enqueue(
            kit::PixelBuffer::allocate(kit::PixelFormat::bgra, picture.size.width(), picture.size.height()));
        session().fitWindowToRemote();
        // Where the minimum does not win, the view has the picture's shape.
        const auto shaped = [&] {
            const QSize view = window.screen()->size();  // the remote screen's view
            const QSize scaled = picture.size.scaled(view, Qt::KeepAspectRatio);
            return window.width() == window.minimumWidth() || window.height() == window.minimumHeight() ||
                   (std::abs(scaled.width() - view.width()) <= 1 &&
                    std::abs(scaled.height() - view.height()) <= 1);
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return withinArea(window) && shaped(); }, settleTimeoutMs))
            << picture.what << ": " << placement(window);
        keepScreenshot(window,
                       screenName() + QStringLiteral("-fitted-") + QString::number(picture.size.width()));
    }
}

}  // namespace
}  // namespace ov::app
