// The program on a desktop without a tray: closing its last window quits it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include "app/shell/application.hpp"

namespace ov::app::testing {
namespace {

TEST(NoTray, ClosingTheLastWindowQuitsTheProgram) {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("OV_DEMO"), QStringLiteral("0"));
    QSettings settings;
    Application orvane(DemoMode::read(environment), settings);
    orvane.launch();
    EXPECT_EQ(orvane.tray(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(orvane.scenes().home()));

    QTimer::singleShot(0, [&] { orvane.scenes().home()->close(); });
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [] { QApplication::exit(1); });
    watchdog.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
    // It quit as the tray's quit does: windows and host stopped first.
    EXPECT_EQ(orvane.scenes().home(), nullptr);
    EXPECT_EQ(orvane.host().core(), nullptr);
}

}  // namespace
}  // namespace ov::app::testing
