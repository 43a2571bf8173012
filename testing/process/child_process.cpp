/*
 * Starts a program with fork and exec, writes its input, then collects its output and exit status
 * under time limits. The constructor makes all that needs memory before the fork; the child only
 * moves descriptors and calls exec, and a close-on-exec pipe tells the parent how that went.
 * Reading goes through readMore() into one buffer that outlasts each call. Every way to the
 * program's end records the status once in `exitStatus_`, and from then on the pid is neither
 * signalled nor waited for, as the system may give it to another process.
 */
#include "testing/process/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace ov::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

[[noreturn]] void fail(const std::string& what, int error) {
    throw std::runtime_error(what + ": " + std::strerror(error));
}

// A descriptor of ours, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    // The swap leaves the descriptor held before to `other`, which closes it when it goes.
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Descriptor() { reset(); }

    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    }

private:
    int fd_;
};

// Above the standard streams' numbers, so that moving one end onto a
// standard stream in the child never overwrites another end; closed on exec.
Descriptor aboveStandardStreams(int fd) {
    if (fd > STDERR_FILENO) return Descriptor(fd);
    // `low` closes the original number on return, once the duplicate is made. If the test process
    // runs with its standard input closed, a pipe's end can come as 0; the child gets it from a
    // number of 3 or more instead.
    Descriptor low(fd);
    return Descriptor(::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
}

struct Pipe {
    Descriptor read;
    Descriptor write;
};

Pipe makePipe(const char* what) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) fail(std::string("pipe for ") + what, errno);
    Pipe made{aboveStandardStreams(fds[0]), aboveStandardStreams(fds[1])};
    if (made.read.get() < 0 || made.write.get() < 0) fail(std::string("pipe for ") + what, errno);
    return made;
}

// A name with a slash is taken unchecked, so that a missing file shows up as exec's error. An
// empty entry in PATH gives the bare name, which execve takes from the current folder.
std::string findProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    throw std::runtime_error("cannot start " + name + ": not found on PATH");
}

// The strings as exec takes them: pointers ended by a null one.
std::vector<char*> pointersTo(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    // The pointers lead into `strings`, which must stay alive and unchanged until exec.
    for (const std::string& string : strings) pointers.push_back(const_cast<char*>(string.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Gives the child `fd` as its descriptor `number`, open across exec.
bool moveTo(int fd, int number) {
    // dup2 onto the same number does nothing and would leave close-on-exec set, so the flag is
    // cleared by hand. A real duplicate starts without it.
    if (fd == number) return ::fcntl(fd, F_SETFD, 0) == 0;
    return ::dup2(fd, number) == number;
}

// What the forked child needs, all of it made before the fork.
struct ChildSetup {
    pid_t parent;
    int deathSignal;
    int input;
    int output;
    int errors;  // -1: ours
    int kept;    // -1: none
    int status;  // where exec's failure is told; closed by a successful exec
    const char* path;
    char* const* argv;
    char* const* environment;
};

// In the forked child: only async-signal-safe calls until exec.
[[noreturn]] void becomeProgram(const ChildSetup& setup) {
    ::prctl(PR_SET_PDEATHSIG, setup.deathSignal);
    // The death signal covers only a parent that ends after prctl; one that ended before it shows
    // as a changed parent pid.
    if (::getppid() != setup.parent) ::_exit(127);  // the test process has gone already
    const bool ready = moveTo(setup.input, STDIN_FILENO) && moveTo(setup.output, STDOUT_FILENO) &&
                       (setup.errors < 0 || moveTo(setup.errors, STDERR_FILENO)) &&
                       (setup.kept < 0 || ::fcntl(setup.kept, F_SETFD, 0) == 0);
    if (ready) ::execve(setup.path, setup.argv, setup.environment);
    const int error = errno;
    [[maybe_unused]] const ssize_t told = ::write(setup.status, &error, sizeof error);
    ::_exit(127);
}

// The error the child told before it ended, or 0 once its exec succeeded.
int startError(int status) {
    int error = 0;
    for (;;) {
        // The read waits until the child writes its error or exec closes the last writing end,
        // which gives 0 bytes. The parent must have closed its own writing end first, or the read
        // would never return.
        const ssize_t n = ::read(status, &error, sizeof error);
        if (n < 0 && errno == EINTR) continue;
        return n == sizeof error ? error : 0;
    }
}

}  // namespace

ChildProcess::ChildProcess(const Launch& launch) : name_(launch.argv.at(0)) {
    const std::string path = findProgram(name_);
    const std::vector<char*> argv = pointersTo(launch.argv);
    std::vector<char*> ownEnvironment;
    if (launch.environment) ownEnvironment = pointersTo(*launch.environment);
    Pipe input = makePipe("standard input");
    Pipe status = makePipe("the start's status");
    Pipe output;
    Descriptor log;
    // With a log file `output` stays without descriptors, so `output_` remains -1: readLine() then
    // gives nothing and readToEnd() an empty string, both at once.
    if (launch.log.empty()) {
        output = makePipe("standard output");
    } else {
        const int file = ::open(launch.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (file < 0) fail("cannot open " + launch.log, errno);
        log = aboveStandardStreams(file);
        if (log.get() < 0) fail("cannot open " + launch.log, errno);
    }
    // Holds bare numbers and pointers into the locals above, which live until the constructor
    // returns; the child has its own copy of them.
    const ChildSetup setup{
        .parent = ::getpid(),
        .deathSignal = launch.deathSignal,
        .input = input.read.get(),
        .output = log.get() >= 0 ? log.get() : output.write.get(),
        .errors = log.get(),
        .kept = launch.keptDescriptor,
        .status = status.write.get(),
        .path = path.c_str(),
        .argv = argv.data(),
        .environment = launch.environment ? ownEnvironment.data() : environ,
    };

    pid_ = ::fork();
    if (pid_ < 0) fail("cannot start " + name_ + ": fork", errno);
    if (pid_ == 0) becomeProgram(setup);

    // The child's ends are closed here: while this process held a writing end, neither the status
    // nor the program's output would ever come to an end.
    input.read.reset();
    output.write.reset();
    status.write.reset();
    log.reset();
    if (const int error = startError(status.read.get()); error != 0) {
        // The destructor does not run for a constructor that throws, so the child is reaped here
        // before the error goes out.
        kill();
        fail("cannot start " + name_, error);
    }
    // A write may take only part of the input, so the loop goes on from `written`.
    for (std::size_t written = 0; written < launch.input.size();) {
        const ssize_t n =
            ::write(input.write.get(), launch.input.data() + written, launch.input.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            kill();
            fail("cannot write to " + name_, error);
        }
        written += std::size_t(n);
    }
    // Released so that `output` does not close it on return. `input` does close then, which is the
    // end of the program's standard input.
    output_ = output.read.release();
}

ChildProcess::~ChildProcess() {
    stop();
    if (output_ >= 0) ::close(output_);
}

bool ChildProcess::readMore(Clock::time_point deadline) {
    if (output_ < 0) return false;
    for (;;) {
        // Rounded up, so that 0.4 ms left waits 1 ms and does not become a poll of 0 that gives up
        // early. Past the deadline it is held at 0, which still takes what is already there.
        const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
        pollfd readable{output_, POLLIN, 0};
        const int ready = ::poll(&readable, 1, int(std::max(left, milliseconds(0)).count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char chunk[4096];
        const ssize_t n = ::read(output_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        // The end of the output and a read error are treated alike. An `output_` of -1 is how the
        // callers tell the end from a deadline that passed.
        if (n <= 0) {
            ::close(std::exchange(output_, -1));
            return false;
        }
        buffered_.append(chunk, std::size_t(n));
        return true;
    }
}

std::optional<std::string> ChildProcess::readLine(milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        // Lines already buffered come first, without a read. From "a\nb" this gives "a" and keeps
        // "b", which is given only when its newline comes or the output ends.
        if (const auto end = buffered_.find('\n'); end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return line;
        }
        if (!readMore(deadline)) break;
    }
    // The output's last line may lack its newline.
    if (output_ < 0 && !buffered_.empty()) return std::exchange(buffered_, {});
    return std::nullopt;
}

std::optional<std::string> ChildProcess::readToEnd(milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (readMore(deadline)) {
    }
    // On a timeout what was read stays in `buffered_` for the next call.
    if (output_ >= 0) return std::nullopt;
    return std::exchange(buffered_, {});
}

std::optional<int> ChildProcess::wait(milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    // Looks every 10 ms. The deadline is checked after waitpid, so a limit of 0 still looks once
    // and reaps a program that has ended; running() relies on this.
    while (!exitStatus_) {
        int status = 0;
        const pid_t waited = ::waitpid(pid_, &status, WNOHANG);
        if (waited == pid_) {
            reap(status);
        } else if (waited < 0 && errno != EINTR) {
            exitStatus_ = -1;  // not our child any more: nothing to wait for
        } else if (Clock::now() >= deadline) {
            return std::nullopt;
        } else {
            std::this_thread::sleep_for(milliseconds(10));
        }
    }
    return exitStatus_;
}

bool ChildProcess::running() {
    return !wait(milliseconds(0));
}

void ChildProcess::stop(milliseconds grace) {
    if (!running()) return;
    ::kill(pid_, SIGTERM);
    // kill() checks again, so a program that ends just after `grace` is not signalled.
    if (!wait(grace)) kill();
}

void ChildProcess::kill() {
    if (!running()) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reap(status);
}

void ChildProcess::reap(int status) {
    // A program that exits with 3 gives 3; one ended by SIGKILL gives -1.
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<std::string> outputOf(const Launch& launch, milliseconds limit) {
    // One deadline covers both steps: with a limit of 1000 ms and 700 spent reading, 300 are left
    // for the exit.
    const auto deadline = Clock::now() + limit;
    ChildProcess program(launch);
    std::optional<std::string> output = program.readToEnd(limit);
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
    // An empty optional also differs from 0, so a program still running gives nothing; the
    // destructor then stops it.
    if (!output || program.wait(std::max(left, milliseconds(0))) != 0) return std::nullopt;
    return output;
}

}  // namespace ov::testing
