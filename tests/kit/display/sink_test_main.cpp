// The display sink's tests run on a private X server, where both of its
// renderers can show pictures (Xvfb's OpenGL is Mesa's software one).

#include <gtest/gtest.h>
#include <QApplication>
#include <cstdio>

#include "tests/kit/support/xvfb_server.hpp"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string error;
    const auto xvfb = ov::kit::testing::XvfbServer::start(error);
    if (!xvfb) {
        std::fprintf(stderr, "no X server for the display tests: %s\n", error.c_str());
        return 1;
    }
    qputenv("DISPLAY", xvfb->display().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
