#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ov::testing {

// A program the test runs. It gets SIGTERM when the test process dies, so a
// crashed test leaves no daemon behind; stopping it waits for its end.
class ChildProcess {
public:
    // `input` is written to the program's standard input, which is then
    // closed; its standard output can be read with `readLine`.
    ChildProcess(const std::vector<std::string>& argv, const std::string& input = {});
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // The next line of standard output without its newline; empty at the end.
    std::string readLine();
    // Waits for the program to end by itself; its exit status, or -1.
    int wait();
    // Sends SIGTERM and waits.
    void stop();

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string buffered_;
};

// The absolute path of a program found on PATH.
std::string findProgram(const std::string& name);

}  // namespace ov::testing
