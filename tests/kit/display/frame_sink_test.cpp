/*
 * Drives a FrameSink as its callers do, enqueuing pictures and then rendering the widget off its
 * paint path to read pixels back. The sink takes enqueued pictures through events posted to it, so
 * a check of painted pixels or of signals must first deliver those events; the size alone can be
 * read at once. The size test runs on the raster renderer, the others once per renderer. The last
 * test feeds an encoded clip through a RemoteReceiver, whose callback enqueues from another
 * thread, and compares where the box lands with the source picture.
 */
#include "kit/display/frame_sink.hpp"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "kit/display/remote_receiver.hpp"
#include "tests/kit/support/encoded_clip.hpp"
#include "tests/kit/support/quiet_libav.hpp"

namespace ov::kit {
namespace {

using Renderer = FrameSink::Renderer;

// Fills row by row because the stride is in bytes and may exceed width * 4; the offset is added
// before the cast to 32-bit pixels. The alpha byte is forced to opaque, so 0x336699 is stored as
// 0xFF336699.
PixelBuffer solid(int width, int height, QRgb colour) {
    PixelBuffer image = PixelBuffer::allocate(PixelFormat::bgra, width, height);
    for (int r = 0; r < height; ++r) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.mutablePlane(0) + r * image.stride(0));
        std::fill(row, row + width, colour | 0xFF000000u);
    }
    return image;
}

// The result becomes part of a test name and of a PNG file name, so it must stay unique per
// renderer and free of spaces and punctuation.
std::string nameOf(Renderer renderer) {
    return renderer == Renderer::openGl ? "OpenGL" : "raster";
}

// A sink on screen at a given size.
class ShownSink {
public:
    // The expectation is EXPECT, not ASSERT, since ASSERT returns from the function and cannot be
    // used in a constructor.
    ShownSink(Renderer renderer, QSize size) : sink(nullptr, renderer) {
        sink.resize(size);
        sink.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&sink));
    }

    // Lets the sink take what was enqueued, then renders it.
    QImage grab() {
        // Delivers the events posted to this sink now, without running an event loop; without it
        // the grab could show the state before the enqueue or flush. The RGB32 conversion gives
        // both renderers the same pixel format to compare.
        QCoreApplication::sendPostedEvents(&sink);
        return sink.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    FrameSink sink;
};

TEST(FrameSink, SizeIsEmptyBeforeTheFirstPictureAndKeptAfterAFlush) {
    FrameSink sink(nullptr, Renderer::raster);
    QSignalSpy changes(&sink, &FrameSink::videoSizeChanged);
    EXPECT_EQ(sink.videoSize(), QSize(0, 0));

    sink.enqueue(solid(1920, 1080, 0x336699));
    EXPECT_EQ(sink.videoSize(), QSize(1920, 1080)) << "known at once, before the picture is painted";
    QCoreApplication::sendPostedEvents(&sink);
    // Fatal on a mismatch, because the next line indexes the recorded signal.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0][0].toSize(), QSize(1920, 1080));

    sink.flush();
    QCoreApplication::sendPostedEvents(&sink);
    EXPECT_EQ(sink.videoSize(), QSize(1920, 1080));
    sink.enqueue(solid(1920, 1080, 0x336699));
    QCoreApplication::sendPostedEvents(&sink);
    EXPECT_EQ(changes.size(), 1) << "the same size again is no change";

    sink.enqueue(PixelBuffer());
    EXPECT_EQ(sink.videoSize(), QSize(1920, 1080)) << "an empty buffer is ignored";
    sink.enqueue(solid(1280, 720, 0x336699));
    QCoreApplication::sendPostedEvents(&sink);
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[1][0].toSize(), QSize(1280, 720));
}

class FrameSinkRendererTest : public ::testing::TestWithParam<Renderer> {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running; the raster instance is unaffected.
        if (GetParam() == Renderer::openGl && FrameSink::openGlSupport() == FrameSink::OpenGlSupport::none) {
            GTEST_SKIP() << "no OpenGL context can be made on this X server";
        }
    }
};

TEST_P(FrameSinkRendererTest, ShowsOnlyTheNewestPictureFittedOnBlack) {
    ShownSink shown(GetParam(), {200, 200});
    EXPECT_EQ(shown.sink.usesOpenGl(), GetParam() == Renderer::openGl);
    // Three pictures before the GUI thread gets to paint: only the last counts.
    shown.sink.enqueue(solid(200, 100, 0xFF0000));
    shown.sink.enqueue(solid(200, 100, 0x00FF00));
    // At 200 × 100 in a 200 × 200 window the picture needs no scaling and covers rows 50 to 149,
    // so row 100 is inside it while rows 10 and 190 are in the bands.
    shown.sink.enqueue(solid(200, 100, 0x0000FF));
    const QImage image = shown.grab();
    ASSERT_EQ(image.size(), QSize(200, 200));
    EXPECT_EQ(image.pixel(100, 100) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(image.pixel(100, 10) & 0xFFFFFF, 0u) << "the band above a wide picture";
    EXPECT_EQ(image.pixel(100, 190) & 0xFFFFFF, 0u) << "the band below it";
}

TEST_P(FrameSinkRendererTest, FlushLeavesBlack) {
    ShownSink shown(GetParam(), {160, 90});
    shown.sink.enqueue(solid(160, 90, 0xFFFFFF));
    // White is painted first, so the black seen next comes from the flush and not from a sink that
    // never drew.
    EXPECT_EQ(shown.grab().pixel(80, 45) & 0xFFFFFF, 0xFFFFFFu);
    shown.sink.flush();
    EXPECT_EQ(shown.grab().pixel(80, 45) & 0xFFFFFF, 0u);
    // A flush after a picture not yet painted drops that picture too.
    shown.sink.enqueue(solid(160, 90, 0xFFFFFF));
    shown.sink.flush();
    EXPECT_EQ(shown.grab().pixel(80, 45) & 0xFFFFFF, 0u);
    // A picture after the black one is drawn again, even at the size before.
    shown.sink.enqueue(solid(160, 90, 0x0000FF));
    EXPECT_EQ(shown.grab().pixel(80, 45) & 0xFFFFFF, 0x0000FFu);
}

// The bounding box of the pixels that pass `test`.
template <typename Test>
QRect boundingBox(int width, int height, Test test) {
    // Starts null, and uniting a null rectangle with another gives the other; if no pixel passes,
    // the result stays null.
    QRect box;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (test(x, y)) box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// The synthetic picture's box is the only luma above 240 (the field is 225).
QRect boxInSource(const PixelBuffer& nv12) {
    // Plane 0 of NV12 is the luma, one byte per pixel, so row stride plus column addresses it.
    return boundingBox(nv12.width(), nv12.height(),
                       [&](int x, int y) { return nv12.plane(0)[y * nv12.stride(0) + x] > 240; });
}

// In RGB the box is white (green 255 even where it is tinted); the field is a grey of 243.
QRect boxOnScreen(const QImage& image) {
    return boundingBox(image.width(), image.height(),
                       [&](int x, int y) { return qGreen(image.pixel(x, y)) >= 250; });
}

void expectNear(const QRect& seen, const QRect& drawn, const char* what) {
    // Allows for edges blurred by lossy coding and colour conversion: a left edge drawn at 100
    // passes from 97 to 103.
    constexpr int kSlack = 3;
    EXPECT_NEAR(seen.left(), drawn.left(), kSlack) << what;
    EXPECT_NEAR(seen.top(), drawn.top(), kSlack) << what;
    EXPECT_NEAR(seen.right(), drawn.right(), kSlack) << what;
    EXPECT_NEAR(seen.bottom(), drawn.bottom(), kSlack) << what;
}

TEST_P(FrameSinkRendererTest, ShowsTheDecodedMovingBoxWhereTheSourceDrewIt) {
    const auto clip = testing::encodeClip(VideoCodec::h264, 640, 360, 30);
    // The window has the clip's size, so source and screen coordinates can be compared directly.
    ShownSink shown(GetParam(), {640, 360});
    RemoteReceiver receiver;
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t decoded = 0;
    // As the viewer wires them: the receiver's decoding thread enqueues on the sink.
    receiver.setOnDecoded([&](const DecodedFrame& frame) {
        // Enqueued before the count goes up, so once the waiting thread sees the count, the sink
        // already holds that picture.
        shown.sink.enqueue(frame.pixelBuffer);
        std::lock_guard lock(mutex);
        ++decoded;
        changed.notify_all();
    });

    QRect firstBox;
    // The first pass sends frame 0, the second frames 1 to 29, so the count reaches 30 and no
    // frame is sent twice. Delta frames need those before them, hence the whole run rather than
    // frame 29 alone.
    for (const std::size_t i : {std::size_t{0}, std::size_t{29}}) {
        // Frames up to i, one by one, so none is dropped for lack of room.
        for (std::size_t f = i == 0 ? 0 : 1; f <= i; ++f) {
            receiver.receive(clip[f].encoded);
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return decoded == f + 1; });
        }
        const QRect drawn = boxInSource(clip[i].captured.pixelBuffer);
        const QImage image = shown.grab();
        // QImage::save does not create missing directories.
        QDir().mkpath(OV_DISPLAY_ARTEFACT_DIR);
        image.save(QString(OV_DISPLAY_ARTEFACT_DIR "/frame_sink_%1_%2.png")
                       .arg(QString::fromStdString(nameOf(GetParam())))
                       .arg(i));
        expectNear(boxOnScreen(image), drawn, i == 0 ? "first picture" : "thirtieth picture");
        if (i == 0) firstBox = drawn;
    }
    // Guards the comparison itself: with a box that stood still, a sink stuck on the first picture
    // would pass.
    EXPECT_GT(boxInSource(clip[29].captured.pixelBuffer).left(), firstBox.left() + 100) << "the box moved";
    // The mutex, condition and counter are declared after the receiver and so are destroyed before
    // it; the reset comes while the callback's captures still exist.
    receiver.reset();
}

INSTANTIATE_TEST_SUITE_P(Renderers, FrameSinkRendererTest,
                         ::testing::Values(Renderer::raster, Renderer::openGl),
                         [](const auto& info) { return nameOf(info.param); });

}  // namespace
}  // namespace ov::kit
