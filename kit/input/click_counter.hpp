#pragma once

#include <QPointF>

#include <cstdint>
#include <optional>

#include "kit/input/remote_input.hpp"

namespace ov::kit {

// The click count of each press. The toolkit tells a double click apart and
// starts afresh after it; here a press of the same button soon after and
// near the previous press of a double (or longer) click goes on counting:
// 3 for a triple click, 4 after that, within the platform's double-click
// time and distance from press to press.
class ClickCounter {
public:
    // `doubleClick`: the toolkit reported this press as the second of a double click.
    std::int64_t press(RemoteInput::Button button, std::uint64_t timestampMs, QPointF position,
                       bool doubleClick);

private:
    struct Press {
        RemoteInput::Button button;
        std::uint64_t timestampMs;
        QPointF position;
        std::int64_t clicks;
    };

    bool continues(const Press& previous, RemoteInput::Button button, std::uint64_t timestampMs,
                   QPointF position) const;

    std::optional<Press> last_;
};

}  // namespace ov::kit
