#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>

namespace ov::kit {

// The server's own auto-repeat of the keys posted through XTEST, per key,
// set on the XTEST keyboard device alone: the local keyboards keep theirs.
// (The core keyboard shows the controls of whichever keyboard typed last,
// so while posted keys are the last ones, it shows these.) Without XInput 2
// or XKB on the server nothing can be read or set: no key repeats here, and
// set() does nothing.
class XTestKeyRepeat {
public:
    explicit XTestKeyRepeat(Display* display);

    bool repeats(std::uint8_t keycode) const;
    void set(std::uint8_t keycode, bool on);

private:
    Display* display_;
    std::optional<int> device_;  // the XTEST keyboard of the keyboard that posted keys go to
};

}  // namespace ov::kit
