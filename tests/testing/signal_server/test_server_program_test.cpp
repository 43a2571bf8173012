/*
 * Runs the signal server as a child process and checks it from outside, through its output lines,
 * a client connection and its exit status. One test hands it a real public key and registers a
 * device; the other hands it junk text. Both pass the key through a temporary file named after the
 * process id.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "testing/process/checked_program.hpp"
#include "tests/testing/signal_server/signal_harness.hpp"

namespace ov::testing::signal {
namespace {

namespace to_server = proto::to_server;
namespace to_client = proto::to_client;

using namespace std::chrono_literals;

// The program under test, started with a key file.
CheckedProgram serverProgram(const std::string& key_path) {
    return CheckedProgram({.argv = {ORVANE_TEST_SERVER_PROGRAM, "127.0.0.1", "0", key_path}});
}

TEST(TestServerProgram, PrintsItsFingerprintAndAddressThenServesUntilTerminated) {
    OV_SIGNAL_TEST_ISOLATED();
    TokenMinter minter;
    const auto key_path =
        std::filesystem::temp_directory_path() / ("orvane-key-" + std::to_string(::getpid()));
    // The temporary stream closes at the end of this statement, so the key is on disk before the
    // program starts.
    std::ofstream(key_path) << proto::to_hex(minter.public_key()) << "\n";

    CheckedProgram program = serverProgram(key_path.string());
    const std::string fingerprint = program.readLine(20s).value_or("");
    const std::string listening = program.readLine(20s).value_or("");
    // Removed ahead of the assertions, since a failing ASSERT returns at once and would leave the
    // file behind.
    std::filesystem::remove(key_path);
    ASSERT_EQ(fingerprint.size(), 64u) << fingerprint;
    ASSERT_TRUE(listening.starts_with("127.0.0.1:")) << listening;
    const auto port = static_cast<std::uint16_t>(std::stoi(listening.substr(listening.find(':') + 1)));
    ASSERT_NE(port, 0);

    {
        RawClient host({"127.0.0.1", port, fingerprint});
        host.send(to_server::Register{
            4,
            minter.mint({{"typ", "device"}, {"sub", "d"}, {"rid", "246813579"}, {"exp", unix_now() + 600}}),
            {}});
        EXPECT_EQ(host.next_as<to_client::Registered>().remote_id, "246813579");
    }
    EXPECT_EQ(program.stop(), 0);
}

TEST(TestServerProgram, RefusesAKeyFileThatIsNotAKey) {
    const auto key_path =
        std::filesystem::temp_directory_path() / ("orvane-bad-key-" + std::to_string(::getpid()));
    std::ofstream(key_path) << "not a key\n";
    CheckedProgram program = serverProgram(key_path.string());
    const std::optional<int> status = program.wait(20s);
    std::filesystem::remove(key_path);
    // A timeout leaves the optional empty, which never equals 1, so it fails too.
    EXPECT_EQ(status, 1);
}

}  // namespace
}  // namespace ov::testing::signal
