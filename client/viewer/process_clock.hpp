#pragma once

#include <chrono>
#include <cstdint>

namespace ov::client::viewer {

// The instant fixed the first time any part of the engine asks for it.
std::chrono::steady_clock::time_point process_start();

// Microseconds elapsed since `process_start`: the time stamp a ping carries.
std::uint64_t micros_since_process_start();

// The round-trip time in milliseconds of a ping stamped `echoed`, answered
// at `now` (both in microseconds since `process_start`); an echo from the
// future counts as 0.
double round_trip_millis(std::uint64_t echoed, std::uint64_t now);

}  // namespace ov::client::viewer
