// The tray tests run on a private X server and a private session bus, in
// a home folder of their own, in Spanish.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "app/theme/symbols.hpp"
#include "tests/app/shell/desktop_session.hpp"
#include "tests/app/shell/shell_test_environment.hpp"
#include "tests/support/test_program_setup.hpp"

namespace ov::app::testing {
namespace {
DesktopSession* session = nullptr;
}

DesktopSession& desktop() {
    return *session;
}

}  // namespace ov::app::testing

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    ov::testing::useHome(home.path());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("LANGUAGE", "es");
    const bool listing = ov::testing::onlyListingTests(argc, argv);
    std::unique_ptr<ov::app::testing::DesktopSession> desktop;
    if (listing) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        try {
            desktop = std::make_unique<ov::app::testing::DesktopSession>();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "no desktop for the tests: %s\n", error.what());
            return 1;
        }
        ov::app::testing::session = desktop.get();
#ifdef OV_SHELL_TEST_TRAY
        desktop->startTray();
#endif
    }
    QApplication::setOrganizationName(QStringLiteral("Orvane"));
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication application(argc, argv);
    ov::app::installSymbolTheme();
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (desktop) {
        if (const auto fault = desktop->stopTray()) {
            std::fprintf(stderr, "the tray register: %s\n", fault->c_str());
            return 1;
        }
    }
    return result;
}
