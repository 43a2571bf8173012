// The remote-screen view: real size and its one scroll to the top-left
// corner, the scale without a window, and its resize notices.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "app/session_window/remote_screen_view.hpp"
#include "kit/display/frame_sink.hpp"

namespace ov::app {
namespace {

class ScreenView : public ::testing::Test {
protected:
    // Gives the sink a picture of `size` and waits until the view knows it.
    void showPicture(RemoteScreenView& view, QSize size) {
        sink.enqueue(kit::PixelBuffer::allocate(kit::PixelFormat::bgra, size.width(), size.height()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.input().videoSize() == size; }));
    }

    kit::FrameSink sink{nullptr, kit::FrameSink::Renderer::raster};
};

TEST_F(ScreenView, WithoutAWindowRealSizeTakesTwoPixelsPerPoint) {
    RemoteScreenView view(sink);
    view.resize(640, 400);
    showPicture(view, {1600, 1200});
    EXPECT_EQ(view.scale(), RemoteScreenView::kScaleWithoutWindow);
    view.setRealSize(true);
    EXPECT_EQ(view.input().size(), QSize(800, 600));
    EXPECT_EQ(view.input().realSizeScale(), 2.0);
    view.setRealSize(false);
    EXPECT_EQ(view.input().size(), QSize(640, 400));
    EXPECT_EQ(view.input().realSizeScale(), std::nullopt);
}

TEST_F(ScreenView, EnteringRealSizeAgainScrollsBackToTheTopLeftCorner) {
    RemoteScreenView view(sink);
    view.resize(640, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_EQ(view.scale(), 1.0);
    showPicture(view, {1280, 720});
    view.setRealSize(true);
    EXPECT_EQ(view.input().size(), QSize(1280, 720));
    ASSERT_GT(view.horizontalScrollBar()->maximum(), 0);
    ASSERT_GT(view.verticalScrollBar()->maximum(), 0);
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());

    view.setRealSize(false);
    EXPECT_EQ(view.input().size(), view.maximumViewportSize());
    EXPECT_EQ(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    view.setRealSize(true);
    EXPECT_EQ(view.horizontalScrollBar()->value(), 0);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);

    // A layout without a mode change does not scroll again.
    view.horizontalScrollBar()->setValue(100);
    view.layoutDocument();
    EXPECT_EQ(view.horizontalScrollBar()->value(), 100);
}

TEST_F(ScreenView, ASmallPictureInRealSizeIsCentredWithoutScrolling) {
    RemoteScreenView view(sink);
    view.resize(640, 400);
    view.show();
    showPicture(view, {320, 200});
    view.setRealSize(true);
    EXPECT_EQ(view.input().size(), QSize(640, 400));
    EXPECT_EQ(view.input().videoRect(), QRectF(160, 100, 320, 200));
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
}

// The horizontal scroller takes room from the window's height; a picture
// that is only wider than the window still has room for its height.
// Real size chosen before the first picture: the picture comes in at one
// pixel per pixel, from its top-left corner.
TEST_F(ScreenView, RealSizeChosenBeforeTheFirstPictureTakesItFromTheTopLeftCorner) {
    RemoteScreenView view(sink);
    view.resize(640, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setRealSize(true);
    EXPECT_EQ(view.input().size(), view.maximumViewportSize());
    showPicture(view, {1280, 720});
    QCoreApplication::processEvents();
    EXPECT_EQ(view.input().size(), QSize(1280, 720));
    EXPECT_EQ(view.input().realSizeScale(), 1.0);
    EXPECT_GT(view.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(view.horizontalScrollBar()->value(), 0);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
}

TEST_F(ScreenView, APictureOnlyWiderThanTheWindowScrollsOnlySideways) {
    RemoteScreenView view(sink);
    view.resize(640, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    showPicture(view, {1280, 300});
    view.setRealSize(true);
    QCoreApplication::processEvents();
    EXPECT_GT(view.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(view.verticalScrollBar()->isVisible());
    EXPECT_EQ(view.input().height(), view.viewport()->height());
}

TEST_F(ScreenView, NoticesEachRealSizeChangeAndEachFullScreenSwitch) {
    QWidget window;
    auto* view = new RemoteScreenView(sink, &window);
    view->setFixedSize(400, 300);
    QSignalSpy resized(view, &RemoteScreenView::resized);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_GE(resized.count(), 1) << "joining a window tells its size";

    resized.clear();
    view->setFixedSize(500, 300);
    EXPECT_EQ(resized.count(), 1);
    view->setFixedSize(500, 300);
    EXPECT_EQ(resized.count(), 1) << "the same size again is no change";

    resized.clear();
    window.setWindowState(Qt::WindowFullScreen);
    EXPECT_EQ(resized.count(), 1);
    window.setWindowState(Qt::WindowNoState);
    EXPECT_EQ(resized.count(), 2);

    // Moved to another window: only that window's full screen counts now.
    QWidget other;
    other.show();
    resized.clear();
    view->setParent(&other);
    view->show();
    EXPECT_EQ(resized.count(), 1);
    window.setWindowState(Qt::WindowFullScreen);
    EXPECT_EQ(resized.count(), 1);
    other.setWindowState(Qt::WindowFullScreen);
    EXPECT_EQ(resized.count(), 2);
}

TEST_F(ScreenView, GivesTheSinkBackWhenItGoes) {
    {
        RemoteScreenView view(sink);
        EXPECT_EQ(sink.parentWidget(), &view.input());
    }
    EXPECT_EQ(sink.parentWidget(), nullptr);
}

}  // namespace
}  // namespace ov::app
