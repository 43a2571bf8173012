#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "testing/process/child_process.hpp"
#include "testing/process/sanitizer_reports.hpp"

namespace ov::testing {

// A program a test starts through ChildProcess, with the sanitizers' options
// of SanitizerReports added to its environment: in a sanitizer build, what
// the sanitizers found in it fails the running test once it has ended, and
// a status it ends with by itself is its own, never the sanitizers'.
class CheckedProgram {
public:
    // Throws std::runtime_error saying why when it cannot be started.
    explicit CheckedProgram(Launch launch);
    CheckedProgram(const CheckedProgram&) = delete;
    CheckedProgram& operator=(const CheckedProgram&) = delete;
    // Stops it as stop() does, if it still runs, and checks what the
    // sanitizers found.
    ~CheckedProgram();

    pid_t pid() const { return process_.pid(); }
    std::optional<std::string> readLine(std::chrono::milliseconds limit) { return process_.readLine(limit); }
    std::optional<std::string> readToEnd(std::chrono::milliseconds limit) { return process_.readToEnd(limit); }
    // Its exit status (-1 when a signal ended it), once it has ended by
    // itself within `limit`; nothing while it still runs.
    std::optional<int> wait(std::chrono::milliseconds limit) { return process_.wait(limit); }
    bool running() { return process_.running(); }

    // Asks it to end (SIGTERM), as a user's `kill` does, killing it when it
    // has not after `grace`, and gives its exit status; a program that ends
    // normally on SIGTERM gets its leak check.
    int stop(std::chrono::milliseconds grace = std::chrono::seconds(10));
    // Ends it at once, as a crash would, and waits for its end.
    void kill() { process_.kill(); }

private:
    const std::string name_;
    const SanitizerReports reports_;
    ChildProcess process_;
};

}  // namespace ov::testing
