#include "kit/capture/screen_capturer.hpp"

// GoogleTest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
// clang-format on
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "kit/frames/host_clock.hpp"
#include "tests/kit/support/x_client.hpp"
#include "tests/kit/support/xvfb_server.hpp"

namespace ov::kit {
namespace {

using namespace std::chrono_literals;

constexpr auto kWait = 10s;  // for what must come; generous for a loaded machine

// The frames a capturer delivered, for a test to wait on.
class FrameSink {
public:
    void add(const CapturedFrame& frame) {
        std::lock_guard lock(mutex_);
        frames_.push_back(frame);
        changed_.notify_all();
    }

    // The `n`th frame (from 1), once it has come; empty after kWait.
    PixelBuffer waitFor(std::size_t n) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, kWait, [&] { return frames_.size() >= n; })) return {};
        return frames_[n - 1].pixelBuffer;
    }

    std::size_t count() {
        std::lock_guard lock(mutex_);
        return frames_.size();
    }

    std::vector<CapturedFrame> frames() {
        std::lock_guard lock(mutex_);
        return frames_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<CapturedFrame> frames_;
};

std::uint32_t framePixel(const PixelBuffer& frame, int x, int y) {
    const std::uint8_t* p = frame.plane(0) + static_cast<std::ptrdiff_t>(y) * frame.stride(0) + x * 4;
    return std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

// Peak signal-to-noise ratio of the frame's area at (x, y) against the pattern, over R, G and B.
double psnrAgainstPattern(const PixelBuffer& frame, int x, int y, int width, int height) {
    double squares = 0;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const std::uint32_t want = testing::patternPixel(column, row);
            const std::uint32_t got = framePixel(frame, x + column, y + row);
            for (const int shift : {0, 8, 16}) {
                const double d = double((want >> shift) & 0xff) - double((got >> shift) & 0xff);
                squares += d * d;
            }
        }
    }
    const double mse = squares / (3.0 * width * height);
    return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

// The kind of XCaptureError a capture stop reported; nothing for no error or another one.
std::optional<XCaptureError::Kind> captureErrorKind(std::exception_ptr error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const XCaptureError& e) {
        return e.kind();
    } catch (...) {
        return std::nullopt;
    }
}

// The kind of error the capture's stop reports. It is read where the error
// was made, on the capture queue: the error is shared by counts that the
// standard library changes where the sanitizer cannot see them, and its last
// owner would free it unordered with the test's reads. Only the kind crosses
// threads.
std::future<std::optional<XCaptureError::Kind>> stopReasonOf(ScreenCapturer& capturer) {
    auto stopped = std::make_shared<std::promise<std::optional<XCaptureError::Kind>>>();
    capturer.setOnStop([stopped](std::exception_ptr error) { stopped->set_value(captureErrorKind(error)); });
    return stopped->get_future();
}

class ScreenCapturerOnXvfb : public ::testing::Test {
protected:
    void startServer(const std::string& screen) {
        std::string error;
        server_ = testing::XvfbServer::start(error, screen);
        ASSERT_TRUE(server_) << error;
        setenv("DISPLAY", server_->display().c_str(), 1);
        client_ = std::make_unique<testing::XClient>(server_->display());
        ASSERT_TRUE(client_->get());
    }

    void SetUp() override { startServer("1280x720x24"); }

    // A capturer whose frames go to `sink_`.
    std::unique_ptr<ScreenCapturer> makeCapturer() {
        auto capturer = std::make_unique<ScreenCapturer>();
        capturer->setOnFrame([this](const CapturedFrame& frame) { sink_.add(frame); });
        return capturer;
    }

    static CaptureSettings settings(bool showsCursor = false) {
        return CaptureSettings{{}, 100, 1.0, showsCursor, true};
    }

    std::unique_ptr<testing::XvfbServer> server_;
    std::unique_ptr<testing::XClient> client_;
    FrameSink sink_;
};

TEST_F(ScreenCapturerOnXvfb, CapturedPatternMatchesWhatTheClientDrew) {
    client_->drawPattern(100, 60, 640, 400);
    auto capturer = makeCapturer();
    const auto size = capturer->start(settings());
    EXPECT_EQ(size.width, 1280);
    EXPECT_EQ(size.height, 720);

    const PixelBuffer frame = sink_.waitFor(1);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame.format(), PixelFormat::bgra);
    ASSERT_EQ(frame.width(), 1280);
    ASSERT_EQ(frame.height(), 720);
    EXPECT_GE(psnrAgainstPattern(frame, 100, 60, 640, 400), 40.0);
}

TEST_F(ScreenCapturerOnXvfb, StaticScreenGivesOneFrameAndARequestedFrameStillComes) {
    client_->fill(0, 0, 1280, 720, 0x336699);
    auto capturer = makeCapturer();
    capturer->start(settings());
    ASSERT_TRUE(sink_.waitFor(1));
    // About 30 looks at 100 per second: nothing changed, nothing comes.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(sink_.count(), 1u);

    capturer->requestFrame();
    const PixelBuffer requested = sink_.waitFor(2);
    ASSERT_TRUE(requested);
    EXPECT_EQ(framePixel(requested, 640, 360), 0x336699u);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(sink_.count(), 2u);
}

TEST_F(ScreenCapturerOnXvfb, OneChangedPixelGivesAFrameShowingIt) {
    client_->fill(0, 0, 1280, 720, 0x000000);
    auto capturer = makeCapturer();
    capturer->start(settings());
    ASSERT_TRUE(sink_.waitFor(1));

    client_->fill(777, 333, 1, 1, 0xff8000);
    const PixelBuffer changed = sink_.waitFor(2);
    ASSERT_TRUE(changed);
    EXPECT_EQ(framePixel(changed, 777, 333), 0xff8000u);
    EXPECT_EQ(framePixel(changed, 778, 333), 0x000000u);
    // The first frame is intact: the changed one went into another image.
    EXPECT_EQ(framePixel(sink_.frames()[0].pixelBuffer, 777, 333), 0x000000u);
}

// At one frame a second, a drawing 1.6 s after the first frame comes 0.4 s
// before the next whole second after it and 0.9 s before the next regular
// look: a frame within a quarter of a second can only follow the server's
// own report of the change.
TEST_F(ScreenCapturerOnXvfb, AChangeIsTakenWhenTheServerTellsOfItRatherThanAtTheNextLook) {
    client_->fill(0, 0, 1280, 720, 0x000000);
    auto capturer = makeCapturer();
    capturer->start(CaptureSettings{{}, 1, 1.0, false, true});
    ASSERT_TRUE(sink_.waitFor(1));
    const std::uint64_t first = sink_.frames()[0].arrivalTime;
    std::this_thread::sleep_for(std::chrono::nanoseconds(1'600'000'000 - (HostClock::now() - first)));

    client_->fill(500, 300, 40, 40, 0xffffff);
    const auto drawn = static_cast<std::int64_t>(HostClock::now());
    ASSERT_TRUE(sink_.waitFor(2));
    // A look under way as the drawing ended may take it a moment before the client knows it is done.
    EXPECT_LT(static_cast<std::int64_t>(sink_.frames()[1].arrivalTime) - drawn, 250'000'000);
}

TEST_F(ScreenCapturerOnXvfb, DrawingWithoutPauseGivesFramesAtMostAtTheFrameRate) {
    client_->fill(0, 0, 1280, 720, 0x000000);
    // Counted, not kept: kept frames would hold every image of the capturer's pool.
    std::atomic<std::size_t> frames{0};
    ScreenCapturer capturer;
    capturer.setOnFrame([&](const CapturedFrame&) { ++frames; });
    capturer.start(CaptureSettings{{}, 10, 1.0, false, true});
    // The first frame, of the screen as it was.
    const auto first_deadline = std::chrono::steady_clock::now() + 10s;
    while (frames == 0 && std::chrono::steady_clock::now() < first_deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_GT(frames, 0u);

    // At least 2 s of drawing, and on until frames have kept coming: a busy
    // machine may slow the capturer, which only lowers the count.
    const std::size_t before = frames;
    const auto start = std::chrono::steady_clock::now();
    for (std::uint32_t n = 0;; ++n) {
        const auto drawn_for = std::chrono::steady_clock::now() - start;
        if ((drawn_for >= 2s && frames - before >= 5) || drawn_for >= 30s) break;
        client_->fill(0, 0, 64, 64, n % 2 == 0 ? 0xffffff : 0x000000);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::size_t during = frames - before;
    // Ten a second, and the few frames a source may be ahead by.
    EXPECT_LE(static_cast<double>(during), 10 * seconds + 4);
    EXPECT_GE(during, 5u);
}

TEST_F(ScreenCapturerOnXvfb, CursorIsDrawnOnlyWhenAsked) {
    client_->fill(0, 0, 1280, 720, 0x808080);
    XWarpPointer(client_->get(), None, client_->root(), 0, 0, 0, 0, 400, 300);
    XSync(client_->get(), False);
    // Pixels around the pointer that are not the background.
    auto markedAroundPointer = [](const PixelBuffer& frame) {
        int marked = 0;
        for (int y = 280; y < 320; ++y) {
            for (int x = 380; x < 420; ++x) marked += framePixel(frame, x, y) != 0x808080u;
        }
        return marked;
    };
    for (const bool showsCursor : {false, true}) {
        FrameSink sink;
        ScreenCapturer capturer;
        capturer.setOnFrame([&](const CapturedFrame& frame) { sink.add(frame); });
        capturer.start(settings(showsCursor));
        const PixelBuffer frame = sink.waitFor(1);
        ASSERT_TRUE(frame);
        if (showsCursor) {
            EXPECT_GT(markedAroundPointer(frame), 10);
        } else {
            EXPECT_EQ(markedAroundPointer(frame), 0);
        }
    }
}

TEST_F(ScreenCapturerOnXvfb, PointerMoveGivesAFrameWhenTheCursorIsShown) {
    client_->fill(0, 0, 1280, 720, 0x808080);
    auto capturer = makeCapturer();
    capturer->start(settings(true));
    ASSERT_TRUE(sink_.waitFor(1));
    XWarpPointer(client_->get(), None, client_->root(), 0, 0, 0, 0, 900, 100);
    XSync(client_->get(), False);
    const PixelBuffer moved = sink_.waitFor(2);
    ASSERT_TRUE(moved);
    EXPECT_NE(framePixel(moved, 901, 101), 0x808080u);
}

TEST_F(ScreenCapturerOnXvfb, KilledServerStopsCaptureWithoutEndingTheProcess) {
    auto capturer = makeCapturer();
    auto reason = stopReasonOf(*capturer);
    capturer->start(settings());
    ASSERT_TRUE(sink_.waitFor(1));

    client_.reset();  // Xlib would end the process when closing the client's broken connection
    server_->kill();
    ASSERT_EQ(reason.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(reason.get(), XCaptureError::Kind::connectionLost);
    capturer->stop();
    capturer.reset();
    EXPECT_THROW(ScreenCapturer::displays(), XCaptureError);
}

TEST_F(ScreenCapturerOnXvfb, StopBeforeOrDuringStartLeavesNothingRunning) {
    auto early = makeCapturer();
    early->stop();
    early->start(settings());

    auto racing = makeCapturer();
    std::thread starter([&] { racing->start(settings()); });
    racing->stop();
    starter.join();

    // Both capturers are done: no frame comes, although the screen changes.
    client_->fill(0, 0, 64, 64, 0x123456);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(sink_.count(), 0u);
}

TEST_F(ScreenCapturerOnXvfb, SecondStartReplacesTheFirstRun) {
    auto capturer = makeCapturer();
    capturer->start(settings());
    ASSERT_TRUE(sink_.waitFor(1));
    capturer->start(settings());  // a fresh run: its first look delivers a frame
    EXPECT_TRUE(sink_.waitFor(2));
}

TEST_F(ScreenCapturerOnXvfb, ScaledCaptureIsRefusedRatherThanDeliveredAtTheWrongSize) {
    CaptureSettings scaled = settings();
    scaled.scale = 0.5;
    ScreenCapturer capturer;
    try {
        capturer.start(scaled);
        ADD_FAILURE() << "start succeeded";
    } catch (const XCaptureError& error) {
        EXPECT_EQ(error.kind(), XCaptureError::Kind::unsupported);
    }
}

TEST(ScreenCapturer, WithoutAnXServerStartAndDisplaysFail) {
    setenv("DISPLAY", ":65000", 1);
    EXPECT_THROW(ScreenCapturer::displays(), XCaptureError);
    ScreenCapturer capturer;
    try {
        capturer.start(CaptureSettings{});
        ADD_FAILURE() << "start succeeded";
    } catch (const XCaptureError& error) {
        EXPECT_EQ(error.kind(), XCaptureError::Kind::connect);
    }
    EXPECT_TRUE(ScreenCapturer::hasPermission());
}

class TwoMonitorCapture : public ScreenCapturerOnXvfb {
protected:
    void SetUp() override {
        startServer("3200x1080x24");
        client_->splitIntoTwoMonitors();
    }
};

TEST_F(TwoMonitorCapture, DisplaysListsBothMonitors) {
    const std::vector<DisplayInfo> expected{{client_->atom("RIGHT"), "RIGHT", 1280, 720},
                                            {client_->atom("LEFT"), "LEFT", 1920, 1080}};
    EXPECT_EQ(ScreenCapturer::displays(), expected);
}

TEST_F(TwoMonitorCapture, CapturesThePrimaryOrTheNamedMonitor) {
    struct Case {
        std::optional<std::uint32_t> id;
        std::int32_t width;
        std::int32_t height;
    };
    for (const Case& c : {Case{std::nullopt, 1280, 720}, Case{client_->atom("LEFT"), 1920, 1080},
                          Case{client_->atom("RIGHT"), 1280, 720}, Case{12345, 1280, 720}}) {
        ScreenCapturer capturer;
        CaptureSettings wanted = settings();
        wanted.displayID = c.id;
        const auto size = capturer.start(wanted);
        EXPECT_EQ(size.width, c.width) << c.id.value_or(0);
        EXPECT_EQ(size.height, c.height) << c.id.value_or(0);
    }
}

TEST_F(TwoMonitorCapture, FramesShowTheirMonitorAndIgnoreTheOther) {
    client_->drawPattern(1920 + 50, 40, 320, 200);
    auto capturer = makeCapturer();
    capturer->start(settings());
    const PixelBuffer first = sink_.waitFor(1);
    ASSERT_TRUE(first);
    EXPECT_GE(psnrAgainstPattern(first, 50, 40, 320, 200), 40.0);

    client_->fill(100, 100, 50, 50, 0xffffff);  // on LEFT: not captured
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(sink_.count(), 1u);
    client_->fill(1920 + 600, 500, 1, 1, 0x00ff00);  // on RIGHT
    const PixelBuffer second = sink_.waitFor(2);
    ASSERT_TRUE(second);
    EXPECT_EQ(framePixel(second, 600, 500), 0x00ff00u);
}

TEST_F(TwoMonitorCapture, RemovingTheCapturedMonitorStopsCapture) {
    auto capturer = makeCapturer();
    auto reason = stopReasonOf(*capturer);
    capturer->start(settings());
    ASSERT_TRUE(sink_.waitFor(1));

    XRRDeleteMonitor(client_->get(), client_->root(), client_->atom("RIGHT"));
    XSync(client_->get(), False);
    ASSERT_EQ(reason.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(reason.get(), XCaptureError::Kind::displayChanged);
}

}  // namespace
}  // namespace ov::kit
