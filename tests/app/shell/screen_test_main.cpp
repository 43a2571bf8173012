// The windows' placement tests run on a private X server with no window
// manager, whose screen is --screen=<width>x<height> (1280x800 unless said)
// and has a desktop panel of --top-panel=<height> across its top (none unless
// said), in a home folder of their own, in Spanish.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "app/theme/symbols.hpp"
#include "tests/app/shell/x_work_area.hpp"
#include "tests/kit/support/xvfb_server.hpp"
#include "tests/support/test_program_setup.hpp"

namespace {

struct ScreenSize {
    int width = 1280;
    int height = 800;
    int topPanel = 0;
};

ScreenSize screenFrom(int argc, char** argv) {
    ScreenSize screen;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument.starts_with("--screen=")) {
            std::sscanf(argv[i], "--screen=%dx%d", &screen.width, &screen.height);
        } else if (argument.starts_with("--top-panel=")) {
            std::sscanf(argv[i], "--top-panel=%d", &screen.topPanel);
        }
    }
    return screen;
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    ov::testing::useHome(home.path());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("LANGUAGE", "es");
    qunsetenv("OV_DEMO");
    std::unique_ptr<ov::kit::testing::XvfbServer> server;
    if (ov::testing::onlyListingTests(argc, argv)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        const ScreenSize screen = screenFrom(argc, argv);
        std::string error;
        server = ov::kit::testing::XvfbServer::start(
            error, std::to_string(screen.width) + 'x' + std::to_string(screen.height) + "x24");
        if (!server) {
            std::fprintf(stderr, "no X server for the tests: %s\n", error.c_str());
            return 1;
        }
        const QRect belowPanel(0, screen.topPanel, screen.width, screen.height - screen.topPanel);
        if (screen.topPanel > 0 && !ov::app::testing::setWorkArea(server->display(), belowPanel)) {
            std::fprintf(stderr, "no panel on the X server\n");
            return 1;
        }
        qputenv("DISPLAY", QByteArray::fromStdString(server->display()));
    }
    QApplication application(argc, argv);
    ov::app::installSymbolTheme();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
