/*
 * Turns the toolkit's double-click flag into a running count by comparing each press with the one
 * before: four quick presses flagged no, yes, no, yes count 1, 2, 3, 4.
 */
#include "kit/input/click_counter.hpp"

#include <QGuiApplication>
#include <QStyleHints>

namespace ov::kit {

std::int64_t ClickCounter::press(RemoteInput::Button button, std::uint64_t timestampMs, QPointF position,
                                 bool doubleClick) {
    const bool goesOn = last_ && continues(*last_, button, timestampMs, position);
    std::int64_t clicks = 1;
    if (doubleClick) {
        // A double click whose first press does not match the remembered one still counts 2.
        clicks = goesOn ? last_->clicks + 1 : 2;
    } else if (goesOn && last_->clicks >= 2) {
        clicks = last_->clicks + 1;  // a press the toolkit no longer counts
    }
    last_ = Press{button, timestampMs, position, clicks};
    return clicks;
}

bool ClickCounter::continues(const Press& previous, RemoteInput::Button button, std::uint64_t timestampMs,
                             QPointF position) const {
    const QStyleHints* hints = QGuiApplication::styleHints();
    const auto interval = static_cast<std::uint64_t>(hints->mouseDoubleClickInterval());
    // The timestamps are compared before subtracting because they are unsigned: an earlier time
    // would wrap around instead of going negative.
    return previous.button == button && timestampMs >= previous.timestampMs &&
           timestampMs - previous.timestampMs <= interval &&
           (position - previous.position).manhattanLength() <= hints->mouseDoubleClickDistance();
}

}  // namespace ov::kit
