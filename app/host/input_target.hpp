#pragma once

#include <cstdint>
#include <memory>

#include "kit/input/remote_input.hpp"

namespace ov::app {

// Where the viewer's input lands on this computer. Called from one thread at
// a time (the injection queue's), in the order the input arrived.
class InputTarget {
public:
    virtual ~InputTarget() = default;

    // Posts the events of one record.
    virtual void inject(const kit::RemoteInput& input) = 0;
    // Posts the release of every key and button still held.
    virtual void releaseAll() = 0;
    // Positions refer to this display from the next record on.
    virtual void setDisplayID(std::uint32_t id) = 0;
};

// The X server's, through an injector on a connection of its own, starting on `displayID`.
std::shared_ptr<InputTarget> makeXInputTarget(std::uint32_t displayID);

}  // namespace ov::app
