#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace ov::kit {

// Tells, on a thread of its own, when a file descriptor has something to
// read, so that a queue can wait for a connection's events rather than look
// at fixed times. After each call of `onReadable` it stays quiet until
// rearm(): the owner reads the descriptor in its own time without the watch
// calling again for the same bytes. An owner that reads all there is inside
// `onReadable` has the watch go on by itself instead. A hang-up or error of
// the descriptor is told once, as readable, and the descriptor is then
// watched no more.
class ReadableWatch {
public:
    // What the watch does after each call of `onReadable`.
    enum class After {
        waitForRearm,  // stay quiet until rearm()
        watchOn,       // watch again at once: `onReadable` read everything
    };

    // Throws std::system_error when the thread's wake-up descriptor cannot be made.
    ReadableWatch(int fd, std::function<void()> onReadable, After after = After::waitForRearm);
    // Returns once `onReadable` runs no more.
    ~ReadableWatch();

    ReadableWatch(const ReadableWatch&) = delete;
    ReadableWatch& operator=(const ReadableWatch&) = delete;

    // Watch again: `onReadable` comes as soon as the descriptor is readable.
    void rearm();

private:
    void run();
    void wake();

    const int fd_;
    const int wake_;  // an eventfd: rearm() and the destructor interrupt the wait through it
    std::function<void()> onReadable_;
    const After after_;
    std::atomic<bool> armed_{true};
    std::atomic<bool> stopping_{false};
    std::thread thread_;  // last: starts once everything it uses is ready
};

}  // namespace ov::kit
