#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Runs a GoogleTest test inside private network namespaces, so that it may
// build links, addresses and routes of its own and send to them without any
// packet reaching the machine's real networks.
//
// OV_RUN_IN_PRIVATE_NETNS() must be the first statement of the test body. The
// test binary then runs this one test again in a child process placed in new
// user, network and mount namespaces (the child is root there, and only an
// unconfigured loopback link exists); the test passes, fails or is skipped as
// the child's run does. The test is skipped when the machine does not allow
// such namespaces.
#define OV_RUN_IN_PRIVATE_NETNS()                                                              \
    do {                                                                                       \
        const ::ov::testing::NetnsEntry ov_netns_entry = ::ov::testing::enter_private_netns(); \
        switch (ov_netns_entry.outcome) {                                                      \
            case ::ov::testing::NetnsOutcome::inside:                                          \
                break;                                                                         \
            case ::ov::testing::NetnsOutcome::passed:                                          \
                return;                                                                        \
            case ::ov::testing::NetnsOutcome::skipped:                                         \
                GTEST_SKIP() << ov_netns_entry.report;                                         \
            case ::ov::testing::NetnsOutcome::failed:                                          \
                FAIL() << ov_netns_entry.report;                                               \
        }                                                                                      \
    } while (false)

namespace ov::testing {

enum class NetnsOutcome {
    inside,   // this process is the child: run the test body here
    passed,   // the child ran the body and it passed
    skipped,  // no namespaces here, or the body skipped itself
    failed,   // the body failed, or the child could not be run
};

struct NetnsEntry {
    NetnsOutcome outcome;
    std::string report;
};

// The step behind OV_RUN_IN_PRIVATE_NETNS; call it only through the macro.
NetnsEntry enter_private_netns();

// Runs the `ip` tool with the given space-separated arguments, e.g.
// ip("addr add 10.77.0.1/24 dev veth0"). Refused outside a private namespace
// entered by OV_RUN_IN_PRIVATE_NETNS, so a test can never change the
// machine's own network.
::testing::AssertionResult ip(std::string_view arguments);

// Mounts a file system in memory of `bytes` bytes on the existing folder
// `at`, seen only inside the private namespaces of OV_RUN_IN_PRIVATE_NETNS;
// refused outside them. `unmount_small_disk` takes it away again (before
// the folder is removed).
::testing::AssertionResult mount_small_disk(const std::filesystem::path& at, std::uint64_t bytes);
void unmount_small_disk(const std::filesystem::path& at);

// Creates the veth pair `link` - `peer` and sets both up, so that what is
// sent out of one arrives on the other.
::testing::AssertionResult add_veth_pair(std::string_view link, std::string_view peer);

}  // namespace ov::testing
