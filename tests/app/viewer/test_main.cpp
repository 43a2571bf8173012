// The viewer session's tests run with Qt's offscreen platform, in Spanish.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LANGUAGE", "es");
    QApplication application(argc, argv);
    const int result = RUN_ALL_TESTS();
    // What the engine posted last is delivered while the application still runs.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
