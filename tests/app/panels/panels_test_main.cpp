// The panels' tests run on a private X server of 1920 × 1080, with a private
// session bus, in a home folder of their own, in Spanish.
#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <csignal>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>

#include "app/theme/fonts.hpp"
#include "app/theme/palette.hpp"
#include "app/theme/symbols.hpp"
#include "tests/app/panels/panel_rig.hpp"
#include "tests/kit/support/xvfb_server.hpp"

namespace ov::app::testing {
namespace {

std::string xDisplay;

// A session bus of the tests' own, which starts no services: only the
// tests' stand-ins answer on it.
class PrivateSessionBus {
public:
    bool start() {
        if (!config_.open()) return false;
        config_.write(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n"
            "  <type>session</type>\n"
            "  <listen>unix:tmpdir=/tmp</listen>\n"
            "  <auth>EXTERNAL</auth>\n"
            "  <policy context=\"default\">\n"
            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
            "    <allow eavesdrop=\"true\"/>\n"
            "    <allow own=\"*\"/>\n"
            "  </policy>\n"
            "</busconfig>\n");
        config_.close();
        // The bus ends with the tests, also when they are killed.
        daemon_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config_.fileName(), QStringLiteral("--nofork"),
                       QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (!daemon_.waitForReadyRead(10000)) return false;
        qputenv("DBUS_SESSION_BUS_ADDRESS", daemon_.readLine().trimmed());
        return true;
    }
    ~PrivateSessionBus() {
        daemon_.kill();
        daemon_.waitForFinished();
    }

private:
    QTemporaryFile config_;
    QProcess daemon_;
};

}  // namespace

const std::string& testXDisplay() {
    return xDisplay;
}

}  // namespace ov::app::testing

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("OV_SYNTHETIC_SCREEN", "");
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("LANGUAGE", "es");
    qunsetenv("OV_DEMO");
    const bool listing = std::any_of(argv, argv + argc, [](const char* argument) {
        return std::string_view(argument) == "--gtest_list_tests";
    });
    std::unique_ptr<ov::kit::testing::XvfbServer> server;
    ov::app::testing::PrivateSessionBus bus;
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
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    ov::app::installSymbolTheme();
    ov::app::installApplicationFont();
    QApplication::setPalette(ov::app::paletteFor(ov::app::Appearance::Light));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
