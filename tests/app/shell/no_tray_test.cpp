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

TEST_F(NoTray, ThisComputerRegistersAndGoesOnlineWithTheVersionOfTheBuild) {
    const auto registration = local.web.lastRequest(QStringLiteral("api/v1/anon/devices"));
    const auto token = local.web.lastRequest(QStringLiteral("api/v1/anon/devices/{id}/token"));
    ASSERT_TRUE(registration);
    ASSERT_TRUE(token);
    const QString registered = registration->json().value(QLatin1String("appVersion")).toString();
    const QString reported = token->json().value(QLatin1String("appVersion")).toString();
    EXPECT_EQ(registered, BuildInfo::current().shortVersion);
    EXPECT_NE(registered, QStringLiteral("dev"));
    // The same version, with the build number of a development build.
    EXPECT_EQ(reported, registered + QStringLiteral(" (0)"));
}

}  // namespace
}  // namespace ov::app::testing
