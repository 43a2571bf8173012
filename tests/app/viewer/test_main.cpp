// The viewer session's tests run with Qt's offscreen platform, in Spanish.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LANGUAGE", "es");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
