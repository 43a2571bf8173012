// The session window's tests run with Qt's offscreen platform, in Spanish.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/theme/symbols.hpp"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LANGUAGE", "es");
    QApplication application(argc, argv);
    ov::app::installSymbolTheme();
    const int result = RUN_ALL_TESTS();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
