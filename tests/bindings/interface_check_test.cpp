/*
 * Tests what the first call through the bindings sets off: the contract check, the checksum pass
 * and the registration of the delegate tables, in that order. Each case scripts the fake engine,
 * makes the call inside EXPECT_EXIT and judges the child process by how it ended. Exports that
 * must not be reached are forbidden, so reaching one ends the child with code 3 instead of the
 * expected abort. Cases that run to the end check the recorded calls in the child and exit with 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <thread>
#include <vector>

#include "bindings/callback_tables.hpp"
#include "bindings/core_functions.hpp"
#include "bindings/host.hpp"
#include "bindings/viewer.hpp"
#include "tests/bindings/recording_delegates.hpp"
#include "tests/bindings/with_fake_engine.hpp"

// The check runs once per process, so each case runs in a fresh process of
// its own (death tests in the threadsafe style re-execute the test program).
namespace ov::bindings::testing {
namespace {

class FirstCallDeathTest : public WithFakeEngine {
protected:
    FirstCallDeathTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    // With both tables forbidden, registering either one ends the child with code 3, which
    // KilledBySignal(SIGABRT) does not accept.
    void forbidRegistration() {
        fake.forbid("fn_init_callback_vtable_hostdelegate");
        fake.forbid("fn_init_callback_vtable_viewerdelegate");
    }
};

// Ends the process with 1 after saying what went wrong, unless `ok`.
void require(bool ok, const char* what) {
    // Used inside the child, where a gtest expectation would not reach the parent. The exit code
    // does, and the message on stderr names the check that failed.
    if (ok) return;
    std::fprintf(stderr, "failed: %s\n", what);
    std::fflush(stderr);
    std::_Exit(1);
}

TEST_F(FirstCallDeathTest, AnotherContractVersionStopsBeforeAnyChecksumOrRegistration) {
    // The fake answers 29 by default, so these are the nearest versions below and above it. The
    // check has to demand equality, not a minimum.
    for (const std::uint32_t version : {28u, 30u}) {
        fake.setContractVersion(version);
        fake.forbidChecksumsAfter(std::nullopt);
        forbidRegistration();
        EXPECT_EXIT(
            coreVersion(), ::testing::KilledBySignal(SIGABRT),
            "Fatal error: The contract version of the OrvaneCore bindings and of the engine library do not "
            "match; clean and rebuild the project");
    }
}

// The named item and those before it may still be called, while a later checksum or a registration
// ends the child with code 3. The expected message therefore shows both that the check found this
// item and that it went no further.
TEST_F(FirstCallDeathTest, ADifferingChecksumStopsAtThatItemBeforeRegistration) {
    fake.breakChecksum("method_viewer_connect");
    fake.forbidChecksumsAfter("method_viewer_connect");
    forbidRegistration();
    EXPECT_EXIT(
        generateIdentityKey(), ::testing::KilledBySignal(SIGABRT),
        "Fatal error: The interface checksum of method_viewer_connect does not match between the OrvaneCore "
        "bindings and the engine library; clean and rebuild the project");
}

// The latch holds the threads until all 32 have arrived, so their first calls compete for the one
// check. The positions in the recorded names then prove the order, and the counts prove that
// nothing ran twice.
TEST_F(FirstCallDeathTest, ThirtyTwoFirstCallsAtOnceRunOneCheckAndRegisterHostThenViewer) {
    EXPECT_EXIT(
        {
            fake.answerBuffer("fn_func_core_version", {'v'});
            std::latch start(32);
            std::vector<std::thread> threads;
            for (int i = 0; i < 32; ++i) {
                // A failed require in a thread ends the whole child with 1, so the joins below
                // need no result from the threads.
                threads.emplace_back([&] {
                    start.arrive_and_wait();
                    require(coreVersion() == "v", "every call answered");
                });
            }
            for (auto& thread : threads) thread.join();
            const auto names = fake.callNames();
            const auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name); };
            const auto count = [&](const char* name) { return std::count(names.begin(), names.end(), name); };
            require(count("contract_version") == 1, "one contract check");
            require(count("checksum_func_core_version") == 1 && count("checksum_constructor_viewer_new") == 1,
                    "one pass over the checksums");
            require(count("fn_init_callback_vtable_hostdelegate") == 1 &&
                        count("fn_init_callback_vtable_viewerdelegate") == 1,
                    "each table registered once");
            require(at("checksum_constructor_viewer_new") < at("fn_init_callback_vtable_hostdelegate") &&
                        at("fn_init_callback_vtable_hostdelegate") <
                            at("fn_init_callback_vtable_viewerdelegate") &&
                        at("fn_init_callback_vtable_viewerdelegate") < at("fn_func_core_version"),
                    "checks, then the host table, then the viewer table, then the calls");
            require(count("fn_func_core_version") == 32, "every call made");
            require(FakeEngine::hostTable() == &hostDelegateCallbacks &&
                        FakeEngine::viewerTable() == &viewerDelegateCallbacks,
                    "the bindings' own tables registered");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The two interfaces count separately, and a freed handle is not given out again. The hosts get 1
// and 2, the viewer starts at 1 in its own series, and the third host gets 3 although handle 1 was
// released before. Sharing one delegate object does not make the hosts share a handle.
TEST_F(FirstCallDeathTest, EachInterfaceNumbersItsHandlesFromOneAndNeverReusesThem) {
    EXPECT_EXIT(
        {
            const auto delegate = std::make_shared<RecordingHostDelegate>();
            auto first = std::make_unique<Host>(delegate);
            auto second = std::make_unique<Host>(delegate);
            Viewer viewer(std::make_shared<RecordingViewerDelegate>());
            first.reset();
            Host third(delegate);
            std::vector<std::uint64_t> handles;
            for (const auto& call : fake.calls()) {
                // The prefix matches host and viewer constructors alike, so the list mixes both
                // series in the order of construction.
                if (call.name.starts_with("fn_constructor_")) handles.push_back(call.numbers.at(0));
            }
            require(handles == std::vector<std::uint64_t>{1, 2, 1, 3},
                    "handles 1, 2, then 1 for a viewer, then 3");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ov::bindings::testing
