#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

namespace ov::testing {

// How a test starts a program.
struct Launch {
    // The program and its arguments; a program named without a slash is
    // looked up on PATH.
    std::vector<std::string> argv{};
    // Its whole environment as NAME=value entries; this process's when not given.
    std::optional<std::vector<std::string>> environment{};
    // Written to its standard input, which then ends.
    std::string input{};
    // When given, both its output streams go to this file, made afresh.
    // Otherwise its standard output is read with readLine, and its
    // standard error is this process's.
    std::string log{};
    // One of this process's descriptors, opened close-on-exec, that the
    // program keeps under the same number.
    int keptDescriptor = -1;
    // What it gets when the thread that starts it ends, however that ends,
    // so that a crashed test leaves no program behind.
    int deathSignal = SIGTERM;
};

// A program the test runs, started with fork and exec of our own: nothing
// but async-signal-safe calls run between the two, in a copy of this
// process, so that the thread sanitizer's runtime sees an ordinary fork
// (Qt's QProcess and posix_spawn run the child in this process's memory).
// It ends with the object: asked first, killed when it does not end soon.
class ChildProcess {
public:
    // Returns once the program runs; throws std::runtime_error saying why
    // when it cannot be started.
    explicit ChildProcess(const Launch& launch);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const { return pid_; }

    // The next line of standard output without its newline; nothing when
    // none comes within `limit` or the output has ended.
    std::optional<std::string> readLine(std::chrono::milliseconds limit);
    // All of its standard output still to come, once that ends within `limit`.
    std::optional<std::string> readToEnd(std::chrono::milliseconds limit);
    // Its exit status (-1 when a signal ended it), once it has ended by
    // itself within `limit`; nothing while it still runs.
    std::optional<int> wait(std::chrono::milliseconds limit);
    bool running();

    // Asks it to end (SIGTERM), kills it when it has not after `grace`, and
    // waits for its end.
    void stop(std::chrono::milliseconds grace = std::chrono::seconds(5));
    // Ends it at once, as a crash would, and waits for its end.
    void kill();

private:
    // Reads what has come on standard output into `buffered_`; false when
    // nothing came before `deadline` or the output has ended.
    bool readMore(std::chrono::steady_clock::time_point deadline);
    void reap(int status);

    const std::string name_;
    pid_t pid_ = -1;
    std::optional<int> exitStatus_;  // once reaped
    int output_ = -1;
    std::string buffered_;
};

// Runs a program to its end and gives its standard output; nothing unless
// it exits with status 0 within `limit`.
std::optional<std::string> outputOf(const Launch& launch, std::chrono::milliseconds limit);

}  // namespace ov::testing
