#pragma once

#include "app/core/clock.hpp"

namespace ov::app {

// The system's CLOCK_BOOTTIME, which counts on through suspend; its timers
// are timerfds watched by the Qt event loop of the thread that creates them.
class BootClock final : public Clock {
public:
    std::chrono::milliseconds now() const override;
    std::unique_ptr<ClockTimer> createTimer() override;
};

}  // namespace ov::app
