#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace ov::client::viewer {

// Paces a transfer's progress reports: at most one per `interval`, besides
// those that must go at once. A report held back goes once its time has
// come, in place of any held before it, so that the last one of a burst is
// never lost. Owned by one task.
class ReportPace {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration interval = std::chrono::milliseconds(100);

    // A new batch: its first report goes at once, and nothing is held.
    void restart();

    // Gives `report` now when `at_once` or when the pace allows; else holds it.
    void offer(std::function<void()> report, bool at_once);

    // When the report held back is due; none when nothing is held.
    std::optional<Clock::time_point> due() const;

    // Gives the report held back once it is due.
    void give_due();

    // Forgets the report held back.
    void drop() { held_ = nullptr; }

private:
    void give(const std::function<void()>& report);

    Clock::time_point last_{};
    std::function<void()> held_;
};

}  // namespace ov::client::viewer
