#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "testing/process/sanitizer_reports.hpp"

// The other end of a loopback benchmark or test in a process of its own, as a host
// and a viewer (or a client and a server) are in real use: each process then
// has its own engine runtime. The two talk over a socket pair in lines of
// text.
namespace ov::testing {

// One end of the socket pair: lines of text without their newline.
class Channel {
public:
    explicit Channel(int fd) : fd_(fd) {}
    Channel(Channel&& other) noexcept;
    Channel& operator=(Channel&& other) noexcept;
    ~Channel();

    void send(std::string_view line);
    // The next line; throws when the other end has gone.
    std::string receive();

    int fd() const { return fd_; }

    // Ends both directions at once: the other end reads its end, and a
    // receive blocked on this end returns, which closing alone would not do.
    void shut_down();

private:
    int fd_;
    std::string pending_;
};

// A child process forked from this one, running `body` with its end of the
// channel and exiting with the status `body` returns (1 when it throws).
// Fork before anything has started threads here, the engine runtime above
// all: the child would inherit none of them. In a sanitizer build, what the
// sanitizer found in the child fails the running test once it has ended.
class PeerProcess {
public:
    explicit PeerProcess(const std::function<int(Channel&)>& body);
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;
    // Waits for the child, killing it first if `finish` was never called.
    ~PeerProcess();

    Channel& channel() { return channel_; }
    pid_t pid() const { return pid_; }

    // Shuts our end of the channel down and waits for the child; throws
    // unless it exited with status 0.
    void finish();

private:
    // Waits for the child and gives its exit status (-1 when a signal ended
    // it); nothing, with errno set, when it cannot be waited for.
    std::optional<int> reap();

    const SanitizerReports reports_;
    pid_t pid_ = -1;
    Channel channel_;
};

}  // namespace ov::testing
