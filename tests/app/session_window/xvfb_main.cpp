// The session window's tests with a real engine run on a private X server.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>

#include "app/theme/symbols.hpp"
#include "tests/kit/support/xvfb_server.hpp"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string error;
    const auto xvfb = ov::kit::testing::XvfbServer::start(error, "1920x1080x24");
    if (!xvfb) {
        std::fprintf(stderr, "no X server for the session window: %s\n", error.c_str());
        return 1;
    }
    // The variables must be set before QApplication is constructed, because Qt picks its platform
    // plugin and connects to the display there.
    qputenv("DISPLAY", xvfb->display().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("LANGUAGE", "es");
    QApplication application(argc, argv);
    ov::app::installSymbolTheme();
    const int result = RUN_ALL_TESTS();
    // No event loop runs at this point, so objects passed to deleteLater go only in the explicit
    // DeferredDelete pass. Ordinary events come first, as handling them may queue more deletions.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
