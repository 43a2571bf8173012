// A logout or `kill` asks the program to end with SIGTERM: it quits as the
// tray's Quit does instead of dying where it stands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <signal.h>

#include "app/shell/application.hpp"
#include "app/shell/quit_signals.hpp"

namespace ov::app::testing {
namespace {

TEST(QuitSignal, TermQuitsTheProgramAsItsQuitEntryDoes) {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("OV_DEMO"), QStringLiteral("0"));
    QSettings settings;
    Application orvane(DemoMode::read(environment), settings);
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::received, &orvane, &Application::quit);
    orvane.launch();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(orvane.scenes().home()));

    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [] { QApplication::exit(1); });
    watchdog.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(orvane.scenes().home(), nullptr);
    EXPECT_EQ(orvane.host().core(), nullptr);
    // A second one, should quitting hang, ends the process.
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(QuitSignal, ASignalTheProgramWasStartedIgnoringStaysIgnored) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &before), 0);
    {
        QuitSignals quitSignals;
        struct sigaction during {};
        ASSERT_EQ(::sigaction(SIGHUP, nullptr, &during), 0);
        EXPECT_EQ(during.sa_handler, SIG_IGN);
    }
    ::sigaction(SIGHUP, &before, nullptr);
}

TEST(QuitSignal, TheDefaultActionsComeBackWhenItGoes) {
    {
        QuitSignals quitSignals;
    }
    for (const int quitSignal : {SIGTERM, SIGINT}) {
        struct sigaction after {};
        ASSERT_EQ(::sigaction(quitSignal, nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, SIG_DFL) << quitSignal;
    }
}

}  // namespace
}  // namespace ov::app::testing
