/*
 * Forks a child that runs a given function, and links it to the parent by a socket pair carrying
 * lines that end in a newline. The constructor keeps one end in each process; the child leaves
 * through `_exit` inside it and never returns to the caller. The parent ends the child with
 * `finish`, which checks its status, or by destruction, which kills it. Both wait through `reap`,
 * which also fails the running test for what the sanitizer found.
 */
#include "testing/peers/peer_process.hpp"

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace ov::testing {
namespace {

// Our ends of the channels to children still running: a child forked later
// closes its copies, or an earlier child would never see its channel end.
std::vector<int>& parent_ends() {
    static std::vector<int> ends;
    return ends;
}

void make_pair(int (&fds)[2]) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        throw std::system_error(errno, std::generic_category(), "socketpair");
    }
}

}  // namespace

Channel::Channel(Channel&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), pending_(std::move(other.pending_)) {}

Channel& Channel::operator=(Channel&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        pending_ = std::move(other.pending_);
    }
    return *this;
}

Channel::~Channel() {
    if (fd_ >= 0) ::close(fd_);
}

void Channel::shut_down() {
    ::shutdown(fd_, SHUT_RDWR);
}

void Channel::send(std::string_view line) {
    std::string out(line);
    out.push_back('\n');
    // The socket may take only part of the line, so the loop goes on from `sent`. MSG_NOSIGNAL
    // makes a reader that has gone an error to throw instead of a SIGPIPE.
    for (std::size_t sent = 0; sent < out.size();) {
        const ssize_t n = ::send(fd_, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::system_error(errno, std::generic_category(), "send to the peer process");
        sent += static_cast<std::size_t>(n);
    }
}

std::string Channel::receive() {
    // One recv may bring half a line or several: with "a\nb" pending this returns "a" and keeps
    // "b" for the next call.
    for (;;) {
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::system_error(errno, std::generic_category(), "receive from the peer process");
        if (n == 0) throw std::runtime_error("the peer process has gone");
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

PeerProcess::PeerProcess(const std::function<int(Channel&)>& body) : channel_(-1) {
    int fds[2];
    make_pair(fds);
    // Text still buffered at the fork would be copied into the child and written twice.
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::system_error(errno, std::generic_category(), "fork");
    if (pid_ == 0) {
        reports_.reportsHere();
        ::close(fds[0]);
        for (const int end : parent_ends()) ::close(end);
        int status = 1;
        try {
            Channel mine(fds[1]);
            status = body(mine);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "peer process: %s\n", e.what());
        }
        // `_exit` does not flush stdio, so the child's output has to go out here.
        std::fflush(nullptr);
        // No destructors or exit handlers of the parent's objects run here.
        ::_exit(SanitizerReports::statusAtEnd(status));
    }
    ::close(fds[1]);
    channel_ = Channel(fds[0]);
    parent_ends().push_back(fds[0]);
}

PeerProcess::~PeerProcess() {
    // Must come before `channel_` closes the descriptor: its number can be used again, and a later
    // child would close the new owner's copy.
    std::erase(parent_ends(), channel_.fd());
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    reap();
}

void PeerProcess::finish() {
    // Comes before the wait: a child blocked in `receive` leaves only when its channel ends.
    channel_.shut_down();
    const std::optional<int> status = reap();
    if (!status) throw std::system_error(errno, std::generic_category(), "wait for the peer process");
    if (*status != 0) throw std::runtime_error("the peer process ended with status " + std::to_string(*status));
}

std::optional<int> PeerProcess::reap() {
    int status = 0;
    // Clearing `pid_` keeps the destructor from killing or waiting for a child already reaped,
    // whose number may be in use again.
    if (::waitpid(std::exchange(pid_, -1), &status, 0) < 0) return std::nullopt;
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (const auto faults = reports_.faults(exitStatus)) ADD_FAILURE() << "peer process: " << *faults;
    return exitStatus;
}

}  // namespace ov::testing
