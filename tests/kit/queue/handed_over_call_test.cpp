// Under the thread sanitizer, a call that Qt runs on one thread and destroys
// on another draws no report: what the call did when it ran reaches the
// thread that destroys it. Qt orders the two through its own atomics, out of
// the sanitizer's sight; here a relaxed flag, which orders nothing for it,
// stands for them. The sanitizer's report fails the test program.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "kit/queue/sanitizer_hand_off.hpp"

namespace ov::kit {
namespace {

// Its captured text, long enough to live on the heap, grows when it runs.
auto growingText() {
    return [text = std::string(64, 'a')]() mutable { text.append(64, 'b'); };
}

TEST(HandedOverCall, WhatItDidWhenItRanReachesTheThreadThatDestroysIt) {
#if !defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "only the thread sanitizer needs to be told";
#endif
    std::optional<HandedOverCall<decltype(growingText())>> call(std::in_place, growingText());
    std::atomic<bool> ran{false};
    std::thread runner([&] {
        (*call)();
        ran.store(true, std::memory_order_relaxed);
    });
    while (!ran.load(std::memory_order_relaxed)) std::this_thread::yield();
    call.reset();
    runner.join();
}

}  // namespace
}  // namespace ov::kit
