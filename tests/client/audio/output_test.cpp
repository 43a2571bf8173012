#include "client/audio/output.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "tests/client/audio/pulse_daemon.hpp"

namespace ov::client::audio {
namespace {

using namespace std::chrono_literals;

bool output_thread_ends_within(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (testing::thread_named(Output::thread_name)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST(Output, FailsWithTheAudioLayersReasonWhenNoServerRuns) {
    ASSERT_EQ(setenv("PULSE_SERVER", "unix:/nonexistent/orvane-test", 1), 0);
    auto output = Output::open(std::make_shared<Jitter>());
    ASSERT_FALSE(output.ok());
    EXPECT_EQ(output.error().message(), "salida de sonido");
    // The refusal itself, not the time limit, ended the wait.
    ASSERT_EQ(output.error().causes().size(), 1u);
    EXPECT_NE(output.error().causes()[0], "el dispositivo no respondió a tiempo");
    EXPECT_TRUE(output_thread_ends_within(2s));
}

// A socket that takes connections and never says a word.
class SilentServer {
public:
    SilentServer()
        : dir_(std::filesystem::temp_directory_path() / ("orvane-silent-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(dir_);
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path().c_str(), sizeof(address.sun_path) - 1);
        EXPECT_EQ(bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(listen(fd_, 4), 0);
    }
    ~SilentServer() {
        close(fd_);
        std::filesystem::remove_all(dir_);
    }
    std::string path() const { return (dir_ / "native").string(); }

private:
    std::filesystem::path dir_;
    int fd_ = -1;
};

TEST(Output, GivesUpOnAServerThatNeverAnswers) {
    SilentServer server;
    ASSERT_EQ(setenv("PULSE_SERVER", ("unix:" + server.path()).c_str(), 1), 0);
    auto output = Output::open(std::make_shared<Jitter>(), 200ms);
    ASSERT_FALSE(output.ok());
    EXPECT_EQ(output.error().text(), "salida de sonido: el dispositivo no respondió a tiempo");
    // The abandoned thread does not linger.
    EXPECT_TRUE(output_thread_ends_within(2s));
}

}  // namespace
}  // namespace ov::client::audio
