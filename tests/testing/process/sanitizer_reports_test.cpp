#include "testing/process/sanitizer_reports.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "testing/process/child_process.hpp"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;

#if defined(__SANITIZE_ADDRESS__)
constexpr const char* kReportedFault = "heap-use-after-free";
#else
constexpr const char* kReportedFault = "data race";
#endif

class SanitizerReportsOfAProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SanitizerReports::active) GTEST_SKIP() << "this build has no sanitizer";
    }

    // What the reports tell of the fault program run with `argument`.
    static std::optional<std::string> faultsOfRun(const std::string& argument) {
        SanitizerReports reports;
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
        ChildProcess program(
            {.argv = {OV_SANITIZER_FAULT, argument}, .environment = reports.environmentFor(environment)});
        const std::optional<int> status = program.wait(60s);
        EXPECT_TRUE(status) << "the fault program did not end";
        return reports.faults(status);
    }
};

TEST_F(SanitizerReportsOfAProgram, TellTheFaultTheSanitizerFoundWithItsReport) {
    const auto faults = faultsOfRun("fault");
    ASSERT_TRUE(faults) << "the fault went unreported";
    EXPECT_NE(faults->find(kReportedFault), std::string::npos) << *faults;
    EXPECT_NE(faults->find("sanitizer_fault.cpp"), std::string::npos) << *faults;
#if defined(__SANITIZE_THREAD__)
    EXPECT_NE(faults->find("the sanitizer's status"), std::string::npos) << *faults;
#endif
}

TEST_F(SanitizerReportsOfAProgram, TellNothingOfAProgramWithoutFault) {
    const auto faults = faultsOfRun("clean");
    EXPECT_FALSE(faults) << *faults;
}

}  // namespace
}  // namespace ov::testing
