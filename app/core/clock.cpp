/*
 * Defines the destructors of the two clock interfaces out of line.
 */
#include "app/core/clock.hpp"

namespace ov::app {

ClockTimer::~ClockTimer() = default;
Clock::~Clock() = default;

}  // namespace ov::app
