/*
 * Provides the common time base for ping stamps and turns an echoed stamp into a round-trip time.
 */
#include "client/viewer/process_clock.hpp"

namespace ov::client::viewer {

std::chrono::steady_clock::time_point process_start() {
    static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    return start;
}

std::uint64_t micros_since_process_start() {
    const auto elapsed = std::chrono::steady_clock::now() - process_start();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
}

double round_trip_millis(std::uint64_t echoed, std::uint64_t now) {
    // Unsigned subtraction would wrap to a huge value if echoed were later. Stamps 1500000 and
    // 1523400 give 23400, so 23.4 ms.
    const std::uint64_t micros = now > echoed ? now - echoed : 0;
    return static_cast<double>(micros) / 1000.0;
}

}  // namespace ov::client::viewer
