// The shell's tests run in a home folder of their own, in Spanish, on Qt's
// offscreen platform unless a test starts its own X server; the host
// service captures the synthetic picture.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/support/test_program_setup.hpp"

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    ov::testing::useHome(home.path());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LANGUAGE", "es");
    qunsetenv("DISPLAY");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
