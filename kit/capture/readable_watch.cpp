#include "kit/capture/readable_watch.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace ov::kit {

namespace {

int makeWakeFd() {
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd for a readable watch");
    return fd;
}

}  // namespace

ReadableWatch::ReadableWatch(int fd, std::function<void()> onReadable, After after)
    : fd_(fd), wake_(makeWakeFd()), onReadable_(std::move(onReadable)), after_(after), thread_([this] {
          run();
      }) {}

ReadableWatch::~ReadableWatch() {
    stopping_.store(true, std::memory_order_release);
    wake();
    thread_.join();
    close(wake_);
}

void ReadableWatch::rearm() {
    armed_.store(true, std::memory_order_release);
    wake();
}

void ReadableWatch::wake() {
    const std::uint64_t one = 1;
    // A full counter already wakes the thread: nothing is lost when this write fails.
    [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
}

void ReadableWatch::run() {
    // A hang-up or an error is for good: once told, the descriptor is
    // watched no more, or poll would report it again at once, over and over.
    bool ended = false;
    while (!stopping_.load(std::memory_order_acquire)) {
        const bool armed = armed_.load(std::memory_order_acquire);
        // A negative descriptor is left out: poll reports a hang-up even when no event is asked for.
        pollfd fds[2] = {{armed && !ended ? fd_ : -1, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;  // cannot wait: the owner's own timer still looks
        }
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = read(wake_, &count, sizeof count);
        }
        ended = ended || (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        // A hang-up or error counts as readable: the owner's read finds out.
        if (fds[0].revents != 0 && armed_.exchange(false, std::memory_order_acq_rel)) {
            onReadable_();
            if (after_ == After::watchOn) armed_.store(true, std::memory_order_release);
        }
    }
}

}  // namespace ov::kit
