/*
 * Draws a numbered test picture at each firing of a repeating timer and hands it to a callback. A
 * firing runs emitFrame() on the queue, which has makeFrame() take a pooled buffer, draw, stamp
 * and count up. The callback is guarded by a mutex; tick_ is not, so one thread may draw at a
 * time.
 */
#include "kit/capture/synthetic_source.hpp"

#include <algorithm>

#include "kit/capture/synthetic_picture.hpp"
#include "kit/frames/host_clock.hpp"

namespace ov::kit {

// The lower bound of 1 keeps interval() from dividing by zero.
SyntheticSource::SyntheticSource(std::int32_t width, std::int32_t height, std::int64_t fps)
    : width_(width & ~std::int32_t{1}),
      height_(height & ~std::int32_t{1}),
      fps_(std::max<std::int64_t>(fps, 1)),
      pool_(PixelFormat::nv12, width_, height_) {}

SyntheticSource::~SyntheticSource() {
    timer_.cancel();
    queue_.stop();
}

void SyntheticSource::setOnFrame(std::function<void(const CapturedFrame&)> onFrame) {
    std::lock_guard lock(callbackMutex_);
    onFrame_ = std::move(onFrame);
}

std::chrono::nanoseconds SyntheticSource::interval() const {
    return std::chrono::nanoseconds(1'000'000'000 / fps_);
}

void SyntheticSource::start() {
    timer_ = queue_.scheduleRepeating(SerialQueue::Clock::now(), interval(), [this] { emitFrame(); });
}

void SyntheticSource::stop() {
    timer_.cancel();
}

std::optional<CapturedFrame> SyntheticSource::makeFrame() {
    PixelBuffer buffer = pool_.acquire();
    if (!buffer) return std::nullopt;  // the tick stays, so the next frame shows it
    drawSyntheticPicture(buffer, tick_);
    ++tick_;
    const std::uint64_t now = HostClock::now();
    return CapturedFrame{std::move(buffer), now, now};
}

void SyntheticSource::emitFrame() {
    auto frame = makeFrame();
    if (!frame) return;
    std::function<void(const CapturedFrame&)> onFrame;
    {
        // Copied under the lock but called after it, so a callback may itself call setOnFrame()
        // without deadlock.
        std::lock_guard lock(callbackMutex_);
        onFrame = onFrame_;
    }
    if (onFrame) onFrame(*frame);
}

}  // namespace ov::kit
