// The program with a tray on the desktop, in demo mode: the tray item and
// its menu, the windows, and living on with every window closed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <memory>

#include "app/home/home_window.hpp"
#include "app/shell/application.hpp"
#include "tests/app/shell/desktop_session.hpp"
#include "tests/app/shell/shell_test_environment.hpp"

namespace ov::app::testing {
namespace {

// Runs the whole program inside the test process with OV_DEMO set and checks that tray, menu,
// windows and sharing state stay in step. Each test calls launch() before it uses the program;
// that builds the Application and waits until the host has its number. Tests then trigger menu
// actions or change the host directly and read the effect elsewhere. The tests about closing and
// quitting run the event loop themselves, with a timer that ends it if nothing else does.
// Environment variables outlive a test, so changes to them must not leak into the next.
DemoMode demoMode() {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("OV_DEMO"), QString());
    return DemoMode::read(environment);
}

class DemoTray : public ::testing::Test {
protected:
    void launch() {
        orvane = std::make_unique<Application>(demoMode(), settings);
        orvane->launch();
        ASSERT_NE(orvane->tray(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return orvane->host().remoteID().has_value(); }));
    }

    // Runs after a failed assertion too, so the sharing variable cannot reach the next test's
    // launch. The program is destroyed while `settings`, which it was given, still exists.
    void TearDown() override {
        qunsetenv("OV_DEMO_SHARING");
        orvane.reset();
    }

    // Dereferences tray(), which is null once the program has quit, so it must not be called after
    // that.
    TrayMenu& menu() { return orvane->tray()->menu(); }

    QSettings settings;
    std::unique_ptr<Application> orvane;
};

TEST_F(DemoTray, TheTrayItemRegistersAndItsMenuShowsTheDemoNumberAndState) {
    launch();
    EXPECT_TRUE(QTest::qWaitFor([] { return !DesktopSession::trayItems().isEmpty(); }));
    EXPECT_EQ(orvane->tray()->symbolName(), QStringLiteral("display"));
    EXPECT_FALSE(orvane->tray()->icon().icon().isNull());

    EXPECT_EQ(menu().numberLine()->text(), QStringLiteral("Tu número: 205 718 643"));
    EXPECT_EQ(menu().statusLine()->text(), QStringLiteral("Disponible para conexiones"));
    EXPECT_FALSE(menu().numberLine()->isEnabled());
    EXPECT_FALSE(menu().disconnectAction()->isVisible());
    EXPECT_FALSE(menu().audioLine()->isVisible());
    EXPECT_TRUE(menu().allowControlAction()->isChecked());
    EXPECT_EQ(menu().openHomeAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(menu().quitAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    menu().popup(QPoint(1500, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu()));
    const QPixmap picture = keepScreenshot(menu(), QStringLiteral("tray-menu-demo"));
    // Ten lines and three separators.
    EXPECT_GT(picture.height(), 10 * 12);
    EXPECT_GT(picture.width(), picture.height());
    menu().hide();
}

TEST_F(DemoTray, TheCopyEntryPutsTheNineDigitsOnTheClipboard) {
    launch();
    // Other text goes in first, so the digits found afterwards can only come from this copy and
    // not from an earlier one.
    QGuiApplication::clipboard()->setText(QStringLiteral("otra cosa"));
    menu().copyNumberAction()->trigger();
    EXPECT_TRUE(
        QTest::qWaitFor([] { return QGuiApplication::clipboard()->text() == QStringLiteral("205718643"); }));
}

TEST_F(DemoTray, TheControlEntrySwitchesTheHostsSetting) {
    launch();
    // Both directions are tried: the entry changes the host, then a change made on the host must
    // tick the entry again.
    menu().allowControlAction()->trigger();
    EXPECT_FALSE(orvane->host().allowControl());
    EXPECT_FALSE(menu().allowControlAction()->isChecked());
    orvane->host().setAllowControl(true);
    EXPECT_TRUE(menu().allowControlAction()->isChecked());
}

TEST_F(DemoTray, WhileSomeoneIsViewingTheDisconnectEntryAndTheSharingSymbolShow) {
    qputenv("OV_DEMO_SHARING", "Ana & Luis");
    launch();
    ASSERT_TRUE(orvane->host().state().isSharing());
    EXPECT_TRUE(menu().disconnectAction()->isVisible());
    // A single & in an action's text marks the next character as its mnemonic, so the one in the
    // name is doubled to be shown. U+2068 and U+2069 around the name isolate its writing direction
    // from the rest of the sentence.
    EXPECT_EQ(menu().statusLine()->text(), QStringLiteral("\u2068Ana && Luis\u2069 está viendo este equipo"));
    EXPECT_EQ(orvane->tray()->symbolName(), QStringLiteral("display.and.arrow.down"));
    menu().popup(QPoint(1500, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu()));
    keepScreenshot(menu(), QStringLiteral("tray-menu-sharing"));
    menu().hide();
}

TEST_F(DemoTray, TheHomeWindowOpensAtLaunchAndAgainFromTheMenuAfterItWasClosed) {
    launch();
    QWidget* home = orvane->scenes().home();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(home));
    keepScreenshot(*home, QStringLiteral("home-demo"));
    // The tray's menu holds the program's own commands: the window offers none.
    EXPECT_EQ(qobject_cast<HomeWindow*>(home)->commandsButton(), nullptr);

    home->close();
    EXPECT_FALSE(home->isVisible());
    menu().openHomeAction()->trigger();
    // The entry must bring back the window that was closed, not build a second one.
    EXPECT_EQ(orvane->scenes().home(), home);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(home));
}

TEST_F(DemoTray, TheSettingsEntryOpensTheSettingsWindow) {
    launch();
    EXPECT_EQ(orvane->scenes().settings(), nullptr);
    menu().settingsAction()->trigger();
    ASSERT_NE(orvane->scenes().settings(), nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(orvane->scenes().settings()));
    keepScreenshot(*orvane->scenes().settings(), QStringLiteral("settings-demo"));
}

TEST_F(DemoTray, ClosingEveryWindowKeepsTheProgramAndItsTrayItem) {
    launch();
    const auto id = orvane->model().connect(QStringLiteral("482913076"));
    ASSERT_TRUE(id);
    orvane->scenes().openSession(*id);
    ASSERT_NE(orvane->scenes().sessionWindow(*id), nullptr);

    // The program ends its event loop only when something quits it.
    bool quitByItself = true;
    QTimer later;
    later.setSingleShot(true);
    // Clears the flag only if the loop is still running 200 ms after the windows closed. Had
    // closing the last one ended the loop, exec() would return first and the flag would stay true.
    QObject::connect(&later, &QTimer::timeout, [&] {
        quitByItself = false;
        QApplication::exit(0);
    });
    // Queued so that the windows close while exec() is running; a quit requested before the loop
    // starts would go unnoticed.
    QTimer::singleShot(0, [&] {
        orvane->scenes().sessionWindow(*id)->close();
        orvane->scenes().home()->close();
        later.start(200);
    });
    QApplication::exec();
    EXPECT_FALSE(quitByItself);
    EXPECT_TRUE(orvane->model().sessionIDs().isEmpty());
    EXPECT_TRUE(orvane->tray()->icon().isVisible());
    EXPECT_FALSE(DesktopSession::trayItems().isEmpty());
}

TEST_F(DemoTray, QuittingClosesTheWindowsAndSessionsAndEndsTheEventLoop) {
    launch();
    const auto id = orvane->model().connect(QStringLiteral("482913076"));
    ASSERT_TRUE(id);
    orvane->scenes().openSession(*id);
    QTimer::singleShot(0, [&] { menu().quitAction()->trigger(); });
    QTimer watchdog;
    // Exit code 1 marks the timeout, so the check for 0 tells a real quit from a loop that had to
    // be stopped after 5 seconds.
    QObject::connect(&watchdog, &QTimer::timeout, [] { QApplication::exit(1); });
    watchdog.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(orvane->tray(), nullptr);
    EXPECT_TRUE(orvane->model().sessionIDs().isEmpty());
    EXPECT_EQ(orvane->scenes().home(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([] { return DesktopSession::trayItems().isEmpty(); }));
}

TEST_F(DemoTray, TheMenuIsInEnglishWhenTheUserPrefersIt) {
    qputenv("LANGUAGE", "en");
    launch();
    // Built while LANGUAGE is "en"; its texts stay English after the variable is "es" again, which
    // the Spanish texts expected by other tests call for.
    TrayMenu english(orvane->host(), orvane->updates(), {});
    qputenv("LANGUAGE", "es");
    EXPECT_EQ(english.numberLine()->text(), QStringLiteral("Your number: 205 718 643"));
    EXPECT_EQ(english.statusLine()->text(), QStringLiteral("Available for connections"));
    EXPECT_EQ(english.copyNumberAction()->text(), QStringLiteral("Copy Number"));
    EXPECT_EQ(english.quitAction()->text(), QStringLiteral("Quit Orvane"));
}

}  // namespace
}  // namespace ov::app::testing
