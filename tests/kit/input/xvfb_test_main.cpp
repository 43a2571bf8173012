// The injector's tests run against a private X server, with a Qt
// application on it for the windows that receive what is injected.

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/kit/input/xvfb_test_main.hpp"
#include "tests/kit/support/xvfb_server.hpp"

namespace ov::kit::testing {

namespace {
XvfbServer* server = nullptr;
}

const std::string& xDisplayName() {
    return server->display();
}

}  // namespace ov::kit::testing

int main(int argc, char** argv) {
    std::string error;
    auto server = ov::kit::testing::XvfbServer::start(error);
    if (!server) {
        std::fprintf(stderr, "no X server for the tests: %s\n", error.c_str());
        return 1;
    }
    ov::kit::testing::server = server.get();
    qputenv("DISPLAY", QByteArray::fromStdString(server->display()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
