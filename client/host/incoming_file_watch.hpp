#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace ov::client {

// How long a file the viewer sends may send nothing while the viewer's other
// messages keep coming.
inline constexpr std::chrono::seconds incoming_file_stall{15};

// Tells when the file the viewer is sending has stalled. The viewer's
// messages arrive in order on its one stream: once it has had the host's
// last answer about the file, its other messages arriving while none of the
// file's do mean that it sends the file nothing. The limit runs from the
// first such message; any of the file's messages restarts it.
class IncomingFileWatch {
public:
    using Clock = std::chrono::steady_clock;

    explicit IncomingFileWatch(Clock::duration limit = incoming_file_stall) : limit_(limit) {}

    // The viewer offered file `id`, which the host takes: it is waited for
    // from here on, instead of any earlier one.
    void offered(std::uint32_t id);
    // A message of file `id` arrived (data, or its end or cancel when `last`).
    void file_message(std::uint32_t id, bool last);
    // The file waited for, if any.
    std::optional<std::uint32_t> waited() const { return waited_; }

    // Another message of the viewer arrived at `now`; `answered`: the viewer
    // has had the host's last answer about the file waited for. Gives that
    // file once it has sent nothing for the limit; it is no longer waited for.
    std::optional<std::uint32_t> other_message(Clock::time_point now, bool answered);

private:
    Clock::duration limit_;
    std::optional<std::uint32_t> waited_;
    std::optional<Clock::time_point> quiet_since_;
};

}  // namespace ov::client
