#pragma once

#include <chrono>
#include <thread>

namespace ov::testing {

// Waits until `done` holds, looking every 5 ms; false when `limit` passed first.
template <class Done>
bool eventually(Done done, std::chrono::steady_clock::duration limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace ov::testing
