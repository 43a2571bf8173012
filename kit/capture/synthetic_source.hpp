#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "kit/frames/frame_records.hpp"
#include "kit/frames/pixel_buffer_pool.hpp"
#include "kit/queue/serial_queue.hpp"

namespace ov::kit {

// A frame source that needs no screen: a timer on its own queue
// ("orvane.synthetic") draws the moving test picture into pooled NV12
// buffers and hands each one on as a CapturedFrame. Selected by the host
// service when OV_SYNTHETIC_SCREEN is set.
class SyntheticSource {
public:
    // Odd sizes lose their lowest bit; `fps` must be at least 1.
    SyntheticSource(std::int32_t width, std::int32_t height, std::int64_t fps);
    // Cancels the timer and waits for a frame being drawn.
    ~SyntheticSource();

    SyntheticSource(const SyntheticSource&) = delete;
    SyntheticSource& operator=(const SyntheticSource&) = delete;

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    std::int64_t fps() const { return fps_; }

    // Called on the source's queue for every frame; may be replaced at any time.
    void setOnFrame(std::function<void(const CapturedFrame&)> onFrame);

    // Frames at now, now + 1/fps, ... (a second start replaces the timer); returns at once.
    void start();
    // No frame starts after this returns.
    void stop();

    // Draws one frame on the caller's thread and returns it; nothing when no
    // buffer can be had. Not to be called while the timer runs.
    std::optional<CapturedFrame> makeFrame();

    // The timer's period: 1 000 000 000 / fps nanoseconds, rounded down.
    std::chrono::nanoseconds interval() const;

private:
    void emitFrame();

    std::int32_t width_;
    std::int32_t height_;
    std::int64_t fps_;
    PixelBufferPool pool_;
    std::int64_t tick_ = 0;  // frames drawn so far; drives the motion
    std::mutex callbackMutex_;
    std::function<void(const CapturedFrame&)> onFrame_;
    QueueTimer timer_;
    SerialQueue queue_{"orvane.synthetic"};  // last: stopped before anything it uses goes
};

}  // namespace ov::kit
