#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "app/core/clock.hpp"

namespace ov::app {

class VirtualTimer;

// A clock that stands still until a test moves it: `advance` fires the
// timers that fall due on the way, in order, each with `now()` at its
// deadline, so code that a timeout wakes and that starts the next timer
// runs its whole timeline within one call. Its timers must not outlive it.
class VirtualClock final : public Clock {
public:
    VirtualClock() = default;
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;
    ~VirtualClock() override;

    std::chrono::milliseconds now() const override { return now_; }
    std::unique_ptr<ClockTimer> createTimer() override;

    void advance(std::chrono::milliseconds step);
    // How many timers are running: a test's view of stacked retries.
    std::size_t activeTimers() const { return due_.size(); }

private:
    friend class VirtualTimer;
    // Deadline, then start order among equal deadlines.
    using Key = std::pair<std::chrono::milliseconds, std::uint64_t>;

    Key schedule(VirtualTimer* timer, std::chrono::milliseconds delay);
    void unschedule(const Key& key) { due_.erase(key); }

    std::chrono::milliseconds now_{0};
    std::uint64_t started_ = 0;
    std::map<Key, VirtualTimer*> due_;
};

}  // namespace ov::app
