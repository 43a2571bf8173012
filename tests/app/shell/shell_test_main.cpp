// The shell's tests run in a home folder of their own, in Spanish, on Qt's
// offscreen platform unless a test starts its own X server; the host
// service captures the synthetic picture.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("OV_SYNTHETIC_SCREEN", "");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LANGUAGE", "es");
    qunsetenv("DISPLAY");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
