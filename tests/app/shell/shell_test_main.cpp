// The shell's tests run in a home folder of their own, in Spanish, on Qt's
// offscreen platform with a desktop's screen of 1920 × 1080 unless a test
// starts its own X server; the host service captures the synthetic picture.
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/support/test_program_setup.hpp"

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    ov::testing::useHome(home.path());
    // The offscreen platform's own screen is smaller than the windows' default sizes.
    QFile screens(home.filePath(QStringLiteral("offscreen.json")));
    if (!screens.open(QIODevice::WriteOnly) ||
        screens.write(
            R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1080}]})") < 0) {
        return 1;
    }
    screens.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toUtf8());
    qputenv("LANGUAGE", "es");
    qunsetenv("DISPLAY");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
