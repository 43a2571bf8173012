// Starting programs runs on a private X server: Qt opens web pages only on a
// platform of a desktop.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdio>
#include <memory>

#include "tests/kit/support/xvfb_server.hpp"
#include "tests/support/test_program_setup.hpp"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<ov::kit::testing::XvfbServer> xvfb;
    if (!ov::testing::onlyListingTests(argc, argv)) {
        std::string error;
        xvfb = ov::kit::testing::XvfbServer::start(error);
        if (!xvfb) {
            std::fprintf(stderr, "no X server for the tests: %s\n", error.c_str());
            return 1;
        }
        qputenv("DISPLAY", xvfb->display().c_str());
    }
    qputenv("QT_QPA_PLATFORM", xvfb ? "xcb" : "offscreen");
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
