/*
 * Measures one awaited file's silence by the times of the viewer's other messages; with no timer
 * of its own, a stall shows only when such a message arrives.
 */
#include "client/host/incoming_file_watch.hpp"

#include <utility>

namespace ov::client {

void IncomingFileWatch::offered(std::uint32_t id) {
    waited_ = id;
    quiet_since_.reset();
}

void IncomingFileWatch::file_message(std::uint32_t id, bool last) {
    if (waited_ != id) return;
    quiet_since_.reset();
    if (last) waited_.reset();
}

std::optional<std::uint32_t> IncomingFileWatch::other_message(Clock::time_point now, bool answered) {
    if (!waited_ || !answered) {
        quiet_since_.reset();
        return std::nullopt;
    }
    // Counting from 100 s, the default limit is reached at exactly 115 s.
    if (!quiet_since_) quiet_since_ = now;
    if (now - *quiet_since_ < limit_) return std::nullopt;
    quiet_since_.reset();
    return std::exchange(waited_, std::nullopt);
}

}  // namespace ov::client
