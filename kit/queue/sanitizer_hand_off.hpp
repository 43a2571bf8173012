#pragma once

#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace ov::kit {

// Qt hands work and results between threads through its event queue and its
// thread pool, whose locks the thread sanitizer cannot see in a Qt built
// without it. Our side of each hand-off tells it: `handOver` once everything
// handed over is written, `takeOver` before the other thread reads it, both
// on the same address. Nothing in other builds.
inline void handOver([[maybe_unused]] const void* token) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(token));
#endif
}

inline void takeOver([[maybe_unused]] const void* token) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(token));
#endif
}

// A call that Qt runs on another thread than made it, copying it on either:
// each copy takes over from its source and is handed over once made, and is
// taken over when it runs or goes. Having run, it is handed over again: Qt
// may destroy it on the thread that made it, after the thread that ran it
// let go of it.
template <class Work>
class HandedOverCall {
public:
    explicit HandedOverCall(Work work) : work_(std::move(work)) { handOver(this); }
    HandedOverCall(HandedOverCall&& other) : work_((takeOver(&other), std::move(other.work_))) {
        handOver(this);
    }
    HandedOverCall(const HandedOverCall& other) : work_((takeOver(&other), other.work_)) { handOver(this); }
    HandedOverCall& operator=(const HandedOverCall&) = delete;
    // Qt may drop a call without running it, on either thread.
    ~HandedOverCall() { takeOver(this); }

    void operator()() {
        takeOver(this);
        work_();
        handOver(this);
    }

private:
    Work work_;
};

}  // namespace ov::kit
