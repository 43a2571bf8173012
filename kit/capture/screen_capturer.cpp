#include "kit/capture/screen_capturer.hpp"

#include <algorithm>
#include <chrono>

#include "kit/capture/readable_watch.hpp"
#include "kit/capture/x_monitors.hpp"
#include "kit/capture/x_screen_grabber.hpp"
#include "kit/frames/host_clock.hpp"
#include "kit/x11/x_connection.hpp"

namespace ov::kit {

ScreenCapturer::ScreenCapturer() = default;

ScreenCapturer::~ScreenCapturer() {
    stop();
    queue_.stop();
}

void ScreenCapturer::setOnFrame(std::function<void(const CapturedFrame&)> onFrame) {
    std::lock_guard lock(mutex_);
    onFrame_ = std::move(onFrame);
}

void ScreenCapturer::setOnStop(std::function<void(std::exception_ptr)> onStop) {
    std::lock_guard lock(mutex_);
    onStop_ = std::move(onStop);
}

ScreenCapturer::FrameSize ScreenCapturer::start(const CaptureSettings& settings) {
    FrameSize size;
    std::exception_ptr failure;
    const std::chrono::nanoseconds interval(
        std::max<std::int64_t>(1'000'000'000 / std::max<std::int64_t>(settings.fps, 1), 1));
    queue_.sync([&] {
        endRun();
        try {
            auto grabber = std::make_unique<XScreenGrabber>(settings);
            auto watch = std::make_unique<ReadableWatch>(
                grabber->connectionFd(), [this] { queue_.async([this] { lookAsTheServerTold(); }); });
            size = {grabber->width(), grabber->height()};
            {
                std::lock_guard lock(mutex_);
                if (stopped_) return;  // a stop came while the server answered: nothing starts
            }
            grabber_ = std::move(grabber);
            serverWatch_ = std::move(watch);
            interval_ = interval;
            nextDue_ = {};
            lastTake_ = {};
            lookEveryIntervalFrom(SerialQueue::Clock::now());
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure) std::rethrow_exception(failure);
    return size;
}

void ScreenCapturer::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    // The queue is serial: a start still running there finishes first and is undone here.
    if (queue_.isCurrent()) {
        endRun();
    } else {
        queue_.sync([this] { endRun(); });
    }
}

void ScreenCapturer::requestFrame() {
    frameRequested_.store(true, std::memory_order_relaxed);
}

std::vector<DisplayInfo> ScreenCapturer::displays() {
    const auto connection = openCaptureConnection();
    std::vector<DisplayInfo> list = displayInfos(listMonitors(connection->display()));
    if (connection->lost()) throw XCaptureError(XCaptureError::Kind::connectionLost);
    return list;
}

void ScreenCapturer::endRun() {
    timer_.cancel();
    serverWatch_.reset();
    grabber_.reset();
}

void ScreenCapturer::endWith(std::exception_ptr error) {
    endRun();
    std::function<void(std::exception_ptr)> onStop;
    {
        std::lock_guard lock(mutex_);
        onStop = onStop_;
    }
    if (onStop) onStop(error);
}

// Frames are due one interval apart on average: the due instant moves on by
// an interval with each frame (from the frame, when it came after it was
// due). A frame may come up to two intervals early, but never sooner than
// half an interval after the one before. A source that draws at the capture
// rate is so followed at once whatever its phase and jitter, and over any
// span frames come at most `fps` times a second, and three more.
SerialQueue::Clock::time_point ScreenCapturer::earliestTake() const {
    return std::max(lastTake_ + interval_ / 2, nextDue_ - 2 * interval_);
}

void ScreenCapturer::lookEveryIntervalFrom(SerialQueue::Clock::time_point from) {
    timer_ = queue_.scheduleRepeating(from, interval_, [this] { look(); });
}

void ScreenCapturer::lookAsTheServerTold() {
    // The connection is readable for the answers to the looks' own requests too: those need no look.
    if (grabber_ && grabber_->eventsWaiting()) look();
    if (serverWatch_) serverWatch_->rearm();  // what the server said has been read
}

void ScreenCapturer::look() {
    if (!grabber_) return;
    if (auto ended = grabber_->update()) return endWith(ended);
    if (!grabber_->changed() && !frameRequested_.load(std::memory_order_relaxed)) return;
    // Too soon after the last frame: the regular look at that instant takes it.
    const auto now = SerialQueue::Clock::now();
    if (now < earliestTake()) return;
    const bool forced = frameRequested_.exchange(false, std::memory_order_relaxed);
    const std::uint64_t arrival = HostClock::now();
    XScreenGrabber::Grab grab = grabber_->take();
    if (grab.ended) return endWith(grab.ended);
    if (!grab.image) {
        if (forced) frameRequested_.store(true, std::memory_order_relaxed);  // no free image yet: next look
        return;
    }
    // Regular looks go on from this frame, the first one when the next frame may be taken.
    lastTake_ = now;
    nextDue_ = std::max(nextDue_, now) + interval_;
    lookEveryIntervalFrom(earliestTake());
    std::function<void(const CapturedFrame&)> onFrame;
    {
        std::lock_guard lock(mutex_);
        onFrame = onFrame_;
    }
    // X reports no display time: the image is as of its arrival.
    if (onFrame) onFrame(CapturedFrame{std::move(grab.image), arrival, arrival});
}

}  // namespace ov::kit
