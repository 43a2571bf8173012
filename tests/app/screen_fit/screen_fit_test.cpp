// A window kept on its screen: fitted when it opens with the frame expected
// then, and again with the frame it really got once it is on screen.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <functional>

#include "app/screen_fit/screen_fit.hpp"
#include "tests/kit/support/qrect_printer.hpp"

namespace ov::app {
namespace {

// The offscreen platform's frame.
constexpr QMargins offscreenFrame(2, 2, 2, 2);

QRect availableArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

struct Opening {
    const char* what;
    QSize minimum;
    // Sets the window up before it opens; the window has been shown once when `again`.
    std::function<void(QWidget&)> before;
    bool again;
    QRect expected;
};

TEST(KeepOnScreen, AWindowOpensWithItsWholeFrameOnTheArea) {
    const Opening openings[] = {
        {"a default larger than the screen takes what the real frame leaves",
         {640, 460},
         [](QWidget& window) { window.resize(1280, 820); },
         false,
         QRect(2, 2, 1020, 764)},
        {"a default the expected frame leaves no room for, but the real one does, keeps its size",
         {640, 460},
         [](QWidget& window) { window.resize(1000, 750); },
         false,
         QRect(2, 2, 1000, 750)},
        {"the minimum wins, the frame's corner stays on the area",
         {1100, 800},
         [](QWidget& window) { window.resize(1280, 820); },
         false,
         QRect(2, 2, 1100, 800)},
        {"a window left partly off the screen comes back whole",
         {200, 100},
         [](QWidget& window) { window.setGeometry(900, 700, 400, 300); },
         true,
         QRect(622, 466, 400, 300)},
    };
    for (const Opening& opening : openings) {
        QWidget window;
        window.setMinimumSize(opening.minimum);
        keepOnScreen(window);
        if (opening.again) {
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << opening.what;
            window.hide();
        }
        opening.before(window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << opening.what;
        ASSERT_EQ(window.windowHandle()->frameMargins(), offscreenFrame);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.geometry() == opening.expected; }))
            << opening.what << ": " << ::testing::PrintToString(window.frameGeometry()) << " on "
            << ::testing::PrintToString(availableArea());
    }
}

}  // namespace
}  // namespace ov::app
