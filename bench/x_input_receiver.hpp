#pragma once

#include <memory>
#include <string>

struct _XDisplay;  // Xlib's Display

namespace ov::bench {

// A focused window over the whole X screen that waits for pointer moves and key presses.
class XInputReceiver {
public:
    // Nothing when the server cannot be reached.
    static std::unique_ptr<XInputReceiver> open(const std::string& xDisplay);
    ~XInputReceiver();

    XInputReceiver(const XInputReceiver&) = delete;
    XInputReceiver& operator=(const XInputReceiver&) = delete;

    // Blocks until the next move or key press arrives.
    void waitForInput();

private:
    explicit XInputReceiver(_XDisplay* display);

    _XDisplay* display_;
    unsigned long window_ = 0;
};

}  // namespace ov::bench
