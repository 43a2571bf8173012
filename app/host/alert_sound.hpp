#pragma once

#include <memory>

namespace ov::app {

// The short system sound that draws the user to a request or to files that
// arrived. Playing is best effort: a missing sound or sound server is silent.
class AlertSound {
public:
    virtual ~AlertSound() = default;
    virtual void play() = 0;
};

// The desktop's sound theme (freedesktop naming) through libcanberra: the
// event sound "message-new-instant". Main thread only.
std::unique_ptr<AlertSound> makeDesktopAlertSound();

}  // namespace ov::app
