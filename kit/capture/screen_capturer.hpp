#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "kit/capture/capture_records.hpp"
#include "kit/frames/frame_records.hpp"
#include "kit/queue/serial_queue.hpp"

namespace ov::kit {

class ReadableWatch;
class XScreenGrabber;

// Captures one display of the X server that DISPLAY names and hands every
// new image to its owner as a CapturedFrame (BGRA, over shared memory: no
// copy), on its own queue "orvane.capture". A change is taken as soon as the
// server tells of it, at most `fps` times a second; the pointer is looked at
// every 1/`fps` s. A screen that has not changed yields no frame, unless a
// frame is requested. Made fresh for each run: once stopped it never starts
// again.
// The picture is the X screen as shown: without a compositor, windows of
// this application cannot be left out (`excludeOwnWindows` has no effect).
class ScreenCapturer {
public:
    struct FrameSize {
        std::int32_t width = 0;
        std::int32_t height = 0;
    };

    ScreenCapturer();
    // Stops capture; no callback runs after it returns.
    ~ScreenCapturer();

    ScreenCapturer(const ScreenCapturer&) = delete;
    ScreenCapturer& operator=(const ScreenCapturer&) = delete;

    // Both may be replaced at any time. onFrame runs on the capture queue;
    // onStop runs there too when capture ends by itself (the X server went
    // away, the display was removed or changed its size), with the reason.
    void setOnFrame(std::function<void(const CapturedFrame&)> onFrame);
    void setOnStop(std::function<void(std::exception_ptr)> onStop);

    // Starts capture and returns the size of the frames that will come
    // (the display's pixel size, made even; only a scale of 1.0 is supported).
    // Blocks until the X server has answered. Throws ScreenCaptureError
    // (noDisplay) or XCaptureError. A capture already running is stopped
    // first; after stop() (also one that arrives while start runs) nothing
    // is started.
    FrameSize start(const CaptureSettings& settings);
    // Ends capture for good; returns once no frame is being delivered. From
    // any thread, also from the callbacks.
    void stop();

    // The next look at the screen delivers a frame even when nothing
    // changed, so that a keyframe can be made of an idle screen.
    void requestFrame();

    // X11 has no screen-recording permission: always granted.
    static bool hasPermission() { return true; }
    static bool requestPermission() { return true; }

    // The displays (XRandR monitors) of the X server, in its order. Throws XCaptureError.
    static std::vector<DisplayInfo> displays();

private:
    // On the queue.
    void look();
    void lookAsTheServerTold();
    void endRun();
    void endWith(std::exception_ptr error);  // endRun, then onStop
    SerialQueue::Clock::time_point earliestTake() const;
    // Regular looks, every 1/fps s from `from`.
    void lookEveryIntervalFrom(SerialQueue::Clock::time_point from);

    std::mutex mutex_;  // guards the three fields below
    bool stopped_ = false;
    std::function<void(const CapturedFrame&)> onFrame_;
    std::function<void(std::exception_ptr)> onStop_;

    std::atomic<bool> frameRequested_{false};

    // On the queue only.
    std::unique_ptr<XScreenGrabber> grabber_;
    std::unique_ptr<ReadableWatch> serverWatch_;  // the server told of a change: look at once
    std::chrono::nanoseconds interval_{0};
    SerialQueue::Clock::time_point nextDue_;   // when the next frame is due at the highest rate
    SerialQueue::Clock::time_point lastTake_;  // when the last frame was taken
    QueueTimer timer_;

    SerialQueue queue_{"orvane.capture"};  // last: stopped before anything it uses goes
};

}  // namespace ov::kit
