#pragma once

#include <cstdint>
#include <optional>

#include "kit/input/remote_input.hpp"

namespace ov::kit {

// Pixels of scrolling per wheel step: one line of a line-based wheel.
inline constexpr double kPixelsPerLine = 12;

// A scroll larger than this, either way, is taken as this much: a wheel
// burst of 100 steps is already far beyond what one hand gesture gives.
inline constexpr double kMaxScrollPixels = 100 * kPixelsPerLine;

// `pixels` within the sane range (either way).
double saneScrollPixels(double pixels);

// One scroll for `earlier` followed by `later`: their sane deltas added,
// within the sane range. None when a delta of either is not finite (such a
// scroll is dropped, and must not take the other with it).
std::optional<RemoteInput::Scroll> joinedScrolls(const RemoteInput::Scroll& earlier,
                                                 const RemoteInput::Scroll& later);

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
