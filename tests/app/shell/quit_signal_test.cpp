// A logout or `kill` asks the program to end with SIGTERM: it quits as the
// tray's Quit does instead of dying where it stands.
#include <gtest/gtest.h>

#include <QTimer>

#include <signal.h>

#include "app/shell/quit_signals.hpp"
#include "tests/app/shell/launched_program.hpp"

namespace ov::app::testing {
namespace {

class QuitSignal : public LaunchedProgram {};

TEST_F(QuitSignal, TermQuitsTheProgramAsItsQuitEntryDoes) {
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::received, orvane.get(), &Application::quit);
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    EXPECT_EQ(runUntilQuit(), 0);
    expectQuitAsTheQuitEntryDoes();
    // A second one, should quitting hang, ends the process.
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(QuitSignalHandler, ASignalTheProgramWasStartedIgnoringStaysIgnored) {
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

TEST(QuitSignalHandler, TheDefaultActionsComeBackWhenItGoes) {
    { QuitSignals quitSignals; }
    for (const int quitSignal : {SIGTERM, SIGINT}) {
        struct sigaction after {};
        ASSERT_EQ(::sigaction(quitSignal, nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, SIG_DFL) << quitSignal;
    }
}

}  // namespace
}  // namespace ov::app::testing
