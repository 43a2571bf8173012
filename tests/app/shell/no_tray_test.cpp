// The program on a desktop without a tray: closing its last window quits it.
#include <gtest/gtest.h>

#include <QTimer>

#include "app/settings/build_info.hpp"
#include "tests/app/shell/launched_program.hpp"

namespace ov::app::testing {
namespace {

class NoTray : public LaunchedProgram {};

TEST_F(NoTray, ClosingTheLastWindowQuitsTheProgram) {
    EXPECT_EQ(orvane->tray(), nullptr);
    QTimer::singleShot(0, [&] { orvane->scenes().home()->close(); });
    EXPECT_EQ(runUntilQuit(), 0);
    expectQuitAsTheQuitEntryDoes();
}

TEST_F(NoTray, ThisComputerRegistersWithTheVersionOfTheBuild) {
    const auto registration = local.web.lastRequest(QStringLiteral("api/v1/anon/devices"));
    ASSERT_TRUE(registration);
    const QString version = registration->json().value(QLatin1String("appVersion")).toString();
    EXPECT_EQ(version, BuildInfo::programVersion());
    EXPECT_NE(version, QStringLiteral("dev"));
}

}  // namespace
}  // namespace ov::app::testing
