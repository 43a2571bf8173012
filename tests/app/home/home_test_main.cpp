// The home window's tests draw on Qt's offscreen platform, in Spanish, with
// the application's font and icon theme, in a home folder of their own.

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/theme/fonts.hpp"
#include "app/theme/symbols.hpp"
#include "tests/support/test_program_setup.hpp"

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    ov::testing::useHome(home.path());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LANGUAGE", "es");
    qunsetenv("DISPLAY");
    QApplication application(argc, argv);
    ov::app::installSymbolTheme();
    ov::app::installApplicationFont();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
