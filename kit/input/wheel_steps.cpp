#include "kit/input/wheel_steps.hpp"

namespace ov::kit {

std::int32_t WheelSteps::add(std::int32_t pixels) {
    constexpr auto kStep = static_cast<std::int64_t>(kPixelsPerLine);
    if ((pixels > 0 && carried_ < 0) || (pixels < 0 && carried_ > 0)) carried_ = 0;
    const std::int64_t total = std::int64_t{carried_} + pixels;
    const std::int64_t steps = total / kStep;  // towards zero: the rest keeps the sign
    carried_ = static_cast<std::int32_t>(total - steps * kStep);
    return static_cast<std::int32_t>(steps);
}

}  // namespace ov::kit
