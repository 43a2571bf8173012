#include "testing/process/sanitizer_reports.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/peers/peer_process.hpp"
#include "testing/process/child_process.hpp"
#include "tests/testing/process/sanitizer_faults.hpp"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;

// A fault of sanitizer_faults.hpp, the words its sanitizer's report holds,
// and whether the sanitizer of a started program writes that report to the
// reports' files: built by GCC, the undefined-behaviour sanitizer writes its
// own to the program's error output, and only the status tells of it. A
// forked peer's reports all reach the files.
struct Fault {
    const char* name;
    const char* reported;
    bool inTheFiles;
};

std::ostream& operator<<(std::ostream& out, const Fault& fault) {
    return out << fault.name;
}

#if defined(__SANITIZE_ADDRESS__)
const Fault kFaults[] = {
    {"use-after-free", "heap-use-after-free", true},
    {"leak", "detected memory leaks", true},
    {"overflow", "signed integer overflow", false},
};
#else
const Fault kFaults[] = {{"race", "data race", true}};
#endif

std::vector<std::string> thisEnvironment() {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    return environment;
}

class SanitizerReportsOfAProgram : public ::testing::TestWithParam<Fault> {
protected:
    void SetUp() override {
        if (!SanitizerReports::active) GTEST_SKIP() << "this build has no sanitizer";
    }

    // What the reports tell of the fault program run with `argument`.
    static std::optional<std::string> faultsOfRun(const std::string& argument) {
        SanitizerReports reports;
        ChildProcess program({.argv = {OV_SANITIZER_FAULT, argument},
                              .environment = reports.environmentFor(thisEnvironment())});
        const std::optional<int> status = program.wait(60s);
        EXPECT_TRUE(status) << "the fault program did not end";
        return reports.faults(status);
    }

    // A forked peer process that makes `fault` and ends.
    static void runPeerWith(const std::string& fault) {
        PeerProcess peer([&](Channel&) {
            makeSanitizerFault(fault);
            return 0;
        });
        try {
            peer.finish();
        } catch (const std::runtime_error&) {
            // A sanitizer that stops the program at its fault ends it with a
            // status of its own; the reports tell the test.
        }
    }
};

TEST_P(SanitizerReportsOfAProgram, TellTheFaultTheSanitizerFound) {
    const auto faults = faultsOfRun(GetParam().name);
    ASSERT_TRUE(faults) << "the fault went unreported";
    EXPECT_NE(faults->find("the sanitizer's status"), std::string::npos) << *faults;
    if (GetParam().inTheFiles) {
        EXPECT_NE(faults->find(GetParam().reported), std::string::npos) << *faults;
        EXPECT_NE(faults->find("sanitizer_faults.cpp"), std::string::npos) << *faults;
    }
}

TEST_P(SanitizerReportsOfAProgram, FailTheTestThatForkedAPeerWithTheFault) {
    EXPECT_NONFATAL_FAILURE(runPeerWith(GetParam().name), GetParam().reported);
}

INSTANTIATE_TEST_SUITE_P(EachFault, SanitizerReportsOfAProgram, ::testing::ValuesIn(kFaults),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::erase(name, '-');
                             return name;
                         });

using SanitizerReportsOfACleanProgram = SanitizerReportsOfAProgram;

TEST_F(SanitizerReportsOfACleanProgram, TellNothing) {
    const auto faults = faultsOfRun("clean");
    EXPECT_FALSE(faults) << *faults;
}

TEST_F(SanitizerReportsOfACleanProgram, LeaveATestThatForkedItPassing) {
    runPeerWith("clean");
}

}  // namespace
}  // namespace ov::testing
