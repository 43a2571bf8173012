// The host service's tests run in a home folder of their own, with the
// synthetic screen, on Qt's offscreen platform; the engine tests also on a
// private X server, into which the viewer's input is injected, and those of
// the X screen capture that server in place of the synthetic screen.
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "tests/app/host/host_test_environment.hpp"
#include "tests/kit/support/xvfb_server.hpp"
#include "tests/support/test_program_setup.hpp"

namespace ov::app::testing {
namespace {
std::string xDisplay;
}

const std::string& testXDisplay() {
    return xDisplay;
}

}  // namespace ov::app::testing

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    ov::testing::useHome(home.path());
#ifdef OV_HOST_TEST_X_SCREEN
    qunsetenv("OV_SYNTHETIC_SCREEN");
#endif
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LANGUAGE", "es");
    std::unique_ptr<ov::kit::testing::XvfbServer> server;
#ifdef OV_HOST_TEST_XVFB
    const bool listing = ov::testing::onlyListingTests(argc, argv);
    std::string error;
    if (!listing) server = ov::kit::testing::XvfbServer::start(error);
    if (!listing && !server) {
        std::fprintf(stderr, "no X server for the tests: %s\n", error.c_str());
        return 1;
    }
    if (server) {
        ov::app::testing::xDisplay = server->display();
        qputenv("DISPLAY", QByteArray::fromStdString(server->display()));
    }
#else
    qunsetenv("DISPLAY");
#endif
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
