#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ov::testing {

// What the sanitizers of a sanitizer build find in the programs a test
// starts, which the same build made with the same sanitizers. Left to
// themselves, they write their reports among their own output, where no
// test reads them, and end with a status of their own that tells nothing
// apart from an ordinary failure. Started with environmentFor(), they
// write them to files of this object's instead, end with `exitStatus` when
// a sanitizer found fault with them, and their leak checker passes over
// the leaks of the libraries named in the suppressions of the tests. A
// child forked from this process, which keeps this process's options,
// takes the same with reportsHere() and statusAtEnd(). Nothing of this in
// other builds.
class SanitizerReports {
public:
    // The status a program ends with that a sanitizer found fault with.
    static constexpr int exitStatus = 66;
    // Whether this build has a sanitizer whose reports are gathered.
    static const bool active;

    // Throws std::runtime_error when it cannot make the folder for the reports.
    SanitizerReports();
    SanitizerReports(const SanitizerReports&) = delete;
    SanitizerReports& operator=(const SanitizerReports&) = delete;
    ~SanitizerReports();

    // `environment` (NAME=value entries) with the sanitizers' options added.
    std::vector<std::string> environmentFor(std::vector<std::string> environment) const;

    // In a child forked from this process: its sanitizers' reports go to
    // this object's files from now on, and a sanitizer that stops it at a
    // fault ends it with `exitStatus`.
    void reportsHere() const;
    // In a child forked from this process, which ends with `status` through
    // _exit, where no exit handler runs: the status to end with, once the
    // checks the sanitizer makes at a program's end are made (the leak
    // checker's; the thread sanitizer makes its own in _exit).
    static int statusAtEnd(int status);

    // What was wrong with a program started with environmentFor(), once it
    // has ended with `status` (-1 for a signal, nothing when not known): its
    // sanitizers' reports, or that it ended with their status. Nothing when
    // all was well.
    std::optional<std::string> faults(std::optional<int> status) const;

private:
    std::string folder_;  // empty without a sanitizer
};

}  // namespace ov::testing
