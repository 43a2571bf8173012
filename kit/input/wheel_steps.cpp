/*
 * Bounds and merges pixel scrolls, and separately cuts pixel deltas into wheel steps, keeping the
 * remainder between calls.
 */
#include "kit/input/wheel_steps.hpp"

#include <algorithm>
#include <cmath>

namespace ov::kit {

double saneScrollPixels(double pixels) {
    return std::clamp(pixels, -kMaxScrollPixels, kMaxScrollPixels);
}

std::optional<RemoteInput::Scroll> joinedScrolls(const RemoteInput::Scroll& earlier,
                                                 const RemoteInput::Scroll& later) {
    // Must precede the clamping, which would turn an infinity into a plausible 1200.
    for (const double delta : {earlier.dx, earlier.dy, later.dx, later.dy}) {
        if (!std::isfinite(delta)) return std::nullopt;
    }
    const auto joined = [](double a, double b) {
        // Each delta is clamped before adding: 5000 then -100 gives 1100, not 1200.
        return saneScrollPixels(saneScrollPixels(a) + saneScrollPixels(b));
    };
    return RemoteInput::Scroll{joined(earlier.dx, later.dx), joined(earlier.dy, later.dy)};
}

std::int32_t WheelSteps::add(std::int32_t pixels) {
    constexpr auto kStep = static_cast<std::int64_t>(kPixelsPerLine);
    if ((pixels > 0 && carried_ < 0) || (pixels < 0 && carried_ > 0)) carried_ = 0;
    // 64 bits, as a carry of up to 11 could overflow the sum; 30 gives 2 steps, carrying 6.
    const std::int64_t total = std::int64_t{carried_} + pixels;
    const std::int64_t steps = total / kStep;  // towards zero: the rest keeps the sign
    carried_ = static_cast<std::int32_t>(total - steps * kStep);
    return static_cast<std::int32_t>(steps);
}

}  // namespace ov::kit
