#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include "proto/base/result.hpp"

// What passes between an `Output` and its thread: one report of the opening
// (success or why not) one way, the stop request the other.
namespace ov::client::audio {

class OutputLink {
public:
    // Output thread: the first report counts, later ones are ignored.
    void report(Result<void> outcome);

    // Output thread: how to interrupt its wait. Returns false when stop was
    // already requested (the waker is then not kept).
    bool set_waker(std::function<void()> waker);
    // Output thread: forgets the waker before what it wakes is destroyed.
    void clear_waker();
    bool stop_requested() const;

    // Caller: waits for the report until `deadline`; none when it has not come.
    std::optional<Result<void>> wait_report(std::chrono::steady_clock::time_point deadline);
    // Caller: asks the thread to stop; returns at once.
    void request_stop();

private:
    mutable std::mutex mutex_;
    std::condition_variable reported_;
    std::optional<Result<void>> report_;
    std::function<void()> waker_;
    bool stop_ = false;
};

}  // namespace ov::client::audio
