// The whole video path with real parts: a host process capturing its own
// Xvfb, where a client paints numbered pictures, encoding them and sending
// them through an engine host and a local signalling server to an engine
// viewer in a process of its own, which decodes them and paints them on its
// own Xvfb. The viewer's screen, as X holds it after the paint, must show the
// picture the client painted last.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QGuiApplication>
#include <QImage>
#include <QMetaObject>
#include <QPixmap>
#include <QScreen>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "testing/engines/local_host.hpp"
#include "testing/glass/frame_number_code.hpp"
#include "testing/glass/glass_host.hpp"
#include "testing/glass/glass_viewer.hpp"
#include "testing/glass/number_painter.hpp"
#include "testing/peers/server_process.hpp"
#include "testing/peers/viewer_process.hpp"
#include "tests/kit/support/xvfb_server.hpp"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
const std::string kScreen = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24";

// A point of bare desktop: below the box's row, right of the code.
constexpr int kDesktopX = kWidth * 3 / 4;
constexpr int kDesktopY = kHeight - 40;

std::uint32_t rgb(QRgb pixel) {
    return static_cast<std::uint32_t>(qRed(pixel)) << 16 | static_cast<std::uint32_t>(qGreen(pixel)) << 8 |
           static_cast<std::uint32_t>(qBlue(pixel));
}

// In the viewer's process, once a paint has reached the X server: reads its
// screen back and reports "screen <number or -> <box colour> <desktop
// colour>", the box's where the box of that picture number is.
void report_screen(ViewerChild& child) {
    const QImage shown = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QImage luma = shown.convertToFormat(QImage::Format_Grayscale8);
    const auto number = frame_number_code::read(luma.constBits(), static_cast<int>(luma.bytesPerLine()),
                                                luma.width(), luma.height());
    if (!number) {
        child.report("screen - 0 0");
        return;
    }
    const NumberPainter::Box box = NumberPainter::box(*number, kWidth, kHeight);
    const QRgb inside = shown.pixel(box.x + NumberPainter::kBoxSize / 2, box.y + NumberPainter::kBoxSize / 2);
    child.report("screen " + std::to_string(*number) + " " + std::to_string(rgb(inside)) + " " +
                 std::to_string(rgb(shown.pixel(kDesktopX, kDesktopY))));
}

int run_viewer(ViewerChild& child) {
    GlassViewerOptions options;
    options.screen = kScreen;
    options.after_paint = [](const PaintedFrame&, ViewerChild& viewer) {
        // The paint reaches the X server once the repaint in progress has been flushed.
        QMetaObject::invokeMethod(
            QGuiApplication::instance(), [&viewer] { report_screen(viewer); }, Qt::QueuedConnection);
    };
    return run_glass_viewer(child, options);
}

struct Shown {
    std::uint32_t number = 0;
    std::uint32_t box = 0;
    std::uint32_t desktop = 0;
};

// Waits for the viewer's screen to show picture `number`; throws when it
// does not within the wait's limit.
Shown wait_until_shown(ViewerProcess& viewer, std::uint32_t number) {
    for (;;) {
        std::istringstream words(viewer.wait_for("screen", 10s));
        std::string read;
        Shown shown;
        words >> read >> shown.box >> shown.desktop;
        if (read == "-") continue;  // a picture without a readable number: a later one will do
        shown.number = static_cast<std::uint32_t>(std::stoul(read));
        if (shown.number == number) return shown;
    }
}

// Colours within `tolerance` in each of red, green and blue.
::testing::AssertionResult near(std::uint32_t actual, std::uint32_t expected, int tolerance = 12) {
    for (const int shift : {16, 8, 0}) {
        const int a = static_cast<int>(actual >> shift & 0xff);
        const int e = static_cast<int>(expected >> shift & 0xff);
        if (std::abs(a - e) > tolerance) {
            return ::testing::AssertionFailure()
                   << std::hex << "colour 0x" << actual << " instead of 0x" << expected;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(GlassToGlass, TheViewersScreenShowsEachPictureTheHostsClientPainted) {
    std::string error;
    const auto host_screen = kit::testing::XvfbServer::start(error, kScreen);
    ASSERT_TRUE(host_screen) << error;
    setenv("DISPLAY", host_screen->display().c_str(), 1);
    // The other processes are forked before this one starts the engine's runtime.
    ServerProcess server;
    ViewerProcess viewer({}, run_viewer);

    const auto painter = NumberPainter::open(host_screen->display());
    ASSERT_TRUE(painter);
    painter->paint(1);
    LocalHost host(server.fixture());
    GlassHost glass(host);
    viewer.connect(host, false);
    glass.start(kit::CaptureSettings{.displayID = std::nullopt,
                                     .fps = 30,
                                     .scale = 1.0,
                                     .showsCursor = false,
                                     .excludeOwnWindows = true},
                kit::VideoCodec::h264, 4'000'000);

    // The first picture comes as the capture starts, the others as the screen changes.
    for (std::uint32_t number = 1; number <= 4; ++number) {
        if (number > 1) painter->paint(number);
        const Shown shown = wait_until_shown(viewer, number);
        EXPECT_TRUE(near(shown.box, NumberPainter::box(number, kWidth, kHeight).rgb)) << "picture " << number;
        EXPECT_TRUE(near(shown.desktop, NumberPainter::kDesktop)) << "picture " << number;
    }
    glass.stop();
}

}  // namespace
}  // namespace ov::testing
