// The program on a desktop without a tray: closing its last window quits it.
#include <gtest/gtest.h>

#include <QTimer>

#include "tests/app/shell/launched_program.hpp"

namespace ov::app::testing {
namespace {

class NoTray : public LaunchedProgram {};

TEST_F(NoTray, ClosingTheLastWindowQuitsTheProgram) {
    EXPECT_EQ(orvane.tray(), nullptr);
    QTimer::singleShot(0, [&] { orvane.scenes().home()->close(); });
    EXPECT_EQ(runUntilQuit(), 0);
    expectQuitAsTheQuitEntryDoes();
}

}  // namespace
}  // namespace ov::app::testing
