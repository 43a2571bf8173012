/*
 * Runs a test's program with the sanitizers' options in its environment and, when the object goes,
 * stops the program and turns what the sanitizers reported into a failure of the running test.
 */
#include "testing/process/checked_program.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace ov::testing {
namespace {

std::vector<std::string> thisEnvironment() {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    return environment;
}

Launch withReports(Launch launch, const SanitizerReports& reports) {
    launch.environment = reports.environmentFor(launch.environment.value_or(thisEnvironment()));
    return launch;
}

}  // namespace

// `name_` is copied before `launch` is moved from; members are initialised in the order the class
// declares them.
CheckedProgram::CheckedProgram(Launch launch)
    : name_(launch.argv.at(0)), process_(withReports(std::move(launch), reports_)) {}

CheckedProgram::~CheckedProgram() {
    const int status = stop();
    if (const auto faults = reports_.faults(status)) ADD_FAILURE() << name_ << ": " << *faults;
}

int CheckedProgram::stop(std::chrono::milliseconds grace) {
    process_.stop(grace);
    // Never empty here: process_.stop() returns only once the exit status is recorded.
    return *process_.wait(std::chrono::milliseconds(0));
}

}  // namespace ov::testing
