#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include "app/shell/application.hpp"

namespace ov::app::testing {

// The program as `main` makes it, out of demo mode, launched with its home
// window on the screen.
class LaunchedProgram : public ::testing::Test {
protected:
    void SetUp() override {
        orvane.launch();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(orvane.scenes().home()));
    }

    // Runs the event loop until the program quits: its status, or 1 when it
    // has not quit within 5 s.
    static int runUntilQuit() {
        QTimer watchdog;
        QObject::connect(&watchdog, &QTimer::timeout, [] { QApplication::exit(1); });
        watchdog.start(5000);
        return QApplication::exec();
    }

    // Quitting as the tray's Quit does closes the windows and stops the host.
    void expectQuitAsTheQuitEntryDoes() {
        EXPECT_EQ(orvane.scenes().home(), nullptr);
        EXPECT_EQ(orvane.host().core(), nullptr);
    }

    QSettings settings;
    Application orvane{outOfDemoMode(), settings};

private:
    static DemoMode outOfDemoMode() {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("OV_DEMO"), QStringLiteral("0"));
        return DemoMode::read(environment);
    }
};

}  // namespace ov::app::testing
