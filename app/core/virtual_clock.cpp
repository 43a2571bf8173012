/*
 * Drives timers from a map sorted by deadline and start number: advancing fires the earliest entry
 * until none is due by the target time. A timer holds a key just while it is scheduled.
 */
#include "app/core/virtual_clock.hpp"

#include <algorithm>
#include <cassert>
#include <optional>

namespace ov::app {

class VirtualTimer final : public ClockTimer {
public:
    explicit VirtualTimer(VirtualClock& clock) : clock_(clock) {}
    ~VirtualTimer() override { stop(); }

    void start(std::chrono::milliseconds delay) override {
        stop();
        key_ = clock_.schedule(this, delay);
    }

    void stop() override {
        if (key_) clock_.unschedule(*key_);
        key_.reset();
    }

    bool isActive() const override { return key_.has_value(); }

    // Called by the clock once it has taken this timer off its schedule.
    void fire() {
        // Cleared before the signal, so a slot that restarts this timer doesn't unschedule an
        // entry already gone.
        key_.reset();
        emit timeout();
    }

private:
    VirtualClock& clock_;
    std::optional<VirtualClock::Key> key_;
};

VirtualClock::~VirtualClock() {
    assert(due_.empty() && "a timer outlives its virtual clock");
}

std::unique_ptr<ClockTimer> VirtualClock::createTimer() {
    return std::make_unique<VirtualTimer>(*this);
}

VirtualClock::Key VirtualClock::schedule(VirtualTimer* timer, std::chrono::milliseconds delay) {
    // A negative delay counts as zero. The start number keeps timers with equal deadlines from
    // sharing a key.
    const Key key{now_ + std::max(delay, std::chrono::milliseconds(0)), started_++};
    due_.emplace(key, timer);
    return key;
}

void VirtualClock::advance(std::chrono::milliseconds step) {
    const std::chrono::milliseconds target = now_ + step;
    while (!due_.empty() && due_.begin()->first.first <= target) {
        const auto [key, timer] = *due_.begin();
        // Removed before firing, as the slot may schedule again: a 10 ms timer restarted each time
        // fires at 10, 20 and 30 within advance(30).
        due_.erase(due_.begin());
        now_ = key.first;
        timer->fire();
    }
    now_ = target;
}

}  // namespace ov::app
