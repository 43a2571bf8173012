#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ov::testing {

// What the sanitizer of a sanitizer build finds in the programs a test
// starts, which the same build made with the same sanitizer. Left to
// themselves, they write their reports among their own output, where no
// test reads them, and end as if nothing happened. Started with
// environmentFor(), they write them to files of this object's instead, and
// under the thread sanitizer end with `exitStatus` when they reported
// anything. Nothing of this in other builds.
class SanitizerReports {
public:
    // The status a program ends with that the thread sanitizer found fault with.
    static constexpr int exitStatus = 66;
    // Whether this build has a sanitizer whose reports are gathered.
    static const bool active;

    // Throws std::runtime_error when it cannot make the folder for the reports.
    SanitizerReports();
    SanitizerReports(const SanitizerReports&) = delete;
    SanitizerReports& operator=(const SanitizerReports&) = delete;
    ~SanitizerReports();

    // `environment` (NAME=value entries) with the sanitizer's options added.
    std::vector<std::string> environmentFor(std::vector<std::string> environment) const;
    // What was wrong with a program started with environmentFor(), once it
    // has ended with `status` (-1 for a signal, nothing when not known): its
    // sanitizer's reports, or that it ended with the sanitizer's status.
    // Nothing when all was well.
    std::optional<std::string> faults(std::optional<int> status) const;

private:
    std::string folder_;  // empty without a sanitizer
};

}  // namespace ov::testing
