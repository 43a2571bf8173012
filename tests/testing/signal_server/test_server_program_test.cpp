#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/testing/signal_server/signal_harness.hpp"

extern char** environ;

namespace ov::testing::signal {
namespace {

namespace to_server = proto::to_server;
namespace to_client = proto::to_client;

// The program under test, started with a key file; stopped with SIGTERM.
class ServerProgram {
public:
    explicit ServerProgram(const std::string& key_path) {
        int pipe[2];
        if (::pipe(pipe) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe[0]);
        std::string program = ORVANE_TEST_SERVER_PROGRAM;
        std::string address = "127.0.0.1";
        std::string port = "0";
        std::string key = key_path;
        std::array<char*, 5> argv = {program.data(), address.data(), port.data(), key.data(), nullptr};
        const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        out_ = pipe[0];
        if (spawned != 0) throw std::runtime_error("cannot start " + program);
    }

    ~ServerProgram() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
    }

    // The next line of output, waiting at most five seconds.
    std::string line() {
        for (;;) {
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string text = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return text;
            }
            pollfd wait{out_, POLLIN, 0};
            if (::poll(&wait, 1, 5000) != 1) throw std::runtime_error("no output line in time");
            std::array<char, 256> chunk{};
            const ssize_t got = ::read(out_, chunk.data(), chunk.size());
            if (got <= 0) throw std::runtime_error("output ended");
            buffer_.append(chunk.data(), static_cast<std::size_t>(got));
        }
    }

    // Sends SIGTERM and returns the exit status.
    int stop() {
        ::kill(pid_, SIGTERM);
        return exit_status();
    }

    // Waits for the program to end by itself.
    int exit_status() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

TEST(TestServerProgram, PrintsItsFingerprintAndAddressThenServesUntilTerminated) {
    OV_SIGNAL_TEST_ISOLATED();
    TokenMinter minter;
    const auto key_path =
        std::filesystem::temp_directory_path() / ("orvane-key-" + std::to_string(::getpid()));
    std::ofstream(key_path) << proto::to_hex(minter.public_key()) << "\n";

    ServerProgram program(key_path.string());
    const std::string fingerprint = program.line();
    const std::string listening = program.line();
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
    const int status = program.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(TestServerProgram, RefusesAKeyFileThatIsNotAKey) {
    const auto key_path =
        std::filesystem::temp_directory_path() / ("orvane-bad-key-" + std::to_string(::getpid()));
    std::ofstream(key_path) << "not a key\n";
    ServerProgram program(key_path.string());
    const int status = program.exit_status();
    std::filesystem::remove(key_path);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

}  // namespace
}  // namespace ov::testing::signal
