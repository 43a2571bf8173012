// The panels' tests run on a private X server of 1920 × 1080, with a private
// session bus, in a home folder of their own, in Spanish.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "app/theme/fonts.hpp"
#include "app/theme/palette.hpp"
#include "app/theme/symbols.hpp"
#include "tests/app/panels/panel_rig.hpp"
#include "tests/kit/support/xvfb_server.hpp"
#include "tests/support/private_session_bus.hpp"
#include "tests/support/test_program_setup.hpp"

namespace ov::app::testing {
namespace {

// Prepares the process in which the panel tests run, then hands it to GoogleTest. The environment
// is filled in before QApplication is constructed, because Qt picks its platform plugin and
// display at that moment. The started server's display name is kept here for testXDisplay(); it
// stays empty when tests are only listed.
std::string xDisplay;

}  // namespace

const std::string& testXDisplay() {
    return xDisplay;
}

}  // namespace ov::app::testing

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    ov::testing::useHome(home.path());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("LANGUAGE", "es");
    qunsetenv("OV_DEMO");
    const bool listing = ov::testing::onlyListingTests(argc, argv);
    // Locals are destroyed in reverse order: the application goes first, then the bus, the X
    // server and last the home folder. Null while listing.
    std::unique_ptr<ov::kit::testing::XvfbServer> server;
    ov::testing::PrivateSessionBus bus;
    if (!listing) {
        std::string error;
        server = ov::kit::testing::XvfbServer::start(error, "1920x1080x24");
        if (!server) {
            std::fprintf(stderr, "no X server for the tests: %s\n", error.c_str());
            return 1;
        }
        ov::app::testing::xDisplay = server->display();
        qputenv("DISPLAY", QByteArray::fromStdString(server->display()));
        if (!bus.start()) {
            std::fprintf(stderr, "no private session bus for the tests\n");
            return 1;
        }
        bus.becomeSessionBus();
    } else {
        // Listing opens no windows, so Qt's offscreen platform replaces xcb and neither server nor
        // bus is started.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    ov::app::installSymbolTheme();
    ov::app::installApplicationFont();
    QApplication::setPalette(ov::app::paletteFor(ov::app::Appearance::Light));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
