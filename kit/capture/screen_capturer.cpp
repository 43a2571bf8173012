#include "kit/capture/screen_capturer.hpp"

#include <algorithm>
#include <chrono>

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
            size = {grabber->width(), grabber->height()};
            std::lock_guard lock(mutex_);
            if (stopped_) return;  // a stop came while the server answered: nothing starts
            grabber_ = std::move(grabber);
            timer_ = queue_.scheduleRepeating(SerialQueue::Clock::now(), interval, [this] { look(); });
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
    std::vector<DisplayInfo> list;
    for (const XMonitor& monitor : listMonitors(connection->display())) list.push_back(displayInfo(monitor));
    if (connection->lost()) throw XCaptureError(XCaptureError::Kind::connectionLost);
    return list;
}

void ScreenCapturer::endRun() {
    timer_.cancel();
    grabber_.reset();
}

void ScreenCapturer::look() {
    if (!grabber_) return;
    const std::uint64_t arrival = HostClock::now();
    const bool forced = frameRequested_.exchange(false, std::memory_order_relaxed);
    XScreenGrabber::Grab grab = grabber_->grab(forced);
    if (grab.ended) {
        endRun();
        std::function<void(std::exception_ptr)> onStop;
        {
            std::lock_guard lock(mutex_);
            onStop = onStop_;
        }
        if (onStop) onStop(grab.ended);
        return;
    }
    if (!grab.image) {
        if (forced) frameRequested_.store(true, std::memory_order_relaxed);  // no free image yet: next look
        return;
    }
    std::function<void(const CapturedFrame&)> onFrame;
    {
        std::lock_guard lock(mutex_);
        onFrame = onFrame_;
    }
    // X reports no display time: the image is as of its arrival.
    if (onFrame) onFrame(CapturedFrame{std::move(grab.image), arrival, arrival});
}

}  // namespace ov::kit
