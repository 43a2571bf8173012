#pragma once

#include <cstdint>

namespace ov::kit {

// Pixels of scrolling per wheel step: one line of a line-based wheel.
inline constexpr double kPixelsPerLine = 12;

// Turns scroll deltas in pixels into whole wheel steps of one axis. What does
// not make a whole step is carried into the next delta of the same direction;
// a delta the other way starts afresh, so a reversal answers at once.
class WheelSteps {
public:
    // The signed number of steps `pixels` completes, with what was carried.
    std::int32_t add(std::int32_t pixels);

private:
    std::int32_t carried_ = 0;
};

}  // namespace ov::kit
