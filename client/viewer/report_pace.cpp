/*
 * Spaces out reports by when the last one was given, with one slot for the newest waiting.
 */
#include "client/viewer/report_pace.hpp"

#include <utility>

namespace ov::client::viewer {

void ReportPace::restart() {
    // Backdated by a full interval, so the next offer passes the pace check.
    last_ = Clock::now() - interval;
    held_ = nullptr;
}

void ReportPace::offer(std::function<void()> report, bool at_once) {
    if (at_once || Clock::now() - last_ >= interval) {
        // An older report left here would go out after this newer one.
        held_ = nullptr;
        give(report);
        return;
    }
    held_ = std::move(report);
}

std::optional<ReportPace::Clock::time_point> ReportPace::due() const {
    if (!held_) return std::nullopt;
    return last_ + interval;
}

void ReportPace::give_due() {
    if (!held_ || Clock::now() - last_ < interval) return;
    // Emptied before the call, so a report offered from inside it is kept.
    give(std::exchange(held_, nullptr));
}

void ReportPace::give(const std::function<void()>& report) {
    last_ = Clock::now();
    report();
}

}  // namespace ov::client::viewer
