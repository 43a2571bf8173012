/*
 * Checks how Output::open fails when PulseAudio cannot be used: at once with one message when
 * nothing listens, and after its time limit with another when the server stays silent. Each case
 * points PULSE_SERVER at a prepared address before opening, compares the exact error text, then
 * waits for the output's thread to disappear. DeadServer supplies the addresses that refuse a
 * connection.
 */
#include "client/audio/output.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

#include "tests/client/audio/pulse_daemon.hpp"
#include "tests/client/audio/silent_server.hpp"

namespace ov::client::audio {
namespace {

using namespace std::chrono_literals;

// Where a sound server would listen, nobody does: a unix socket left behind
// by a server that has ended, and a loopback port that was just closed.
class DeadServer {
public:
    DeadServer() {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // chose.
        char pattern[] = "/tmp/orvane-dead-XXXXXX";
        EXPECT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        const int unix_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un unix_address{};
        unix_address.sun_family = AF_UNIX;
        // The address was zeroed and one byte is held back, so the path stays terminated whatever
        // its length.
        std::strncpy(unix_address.sun_path, socket_path().c_str(), sizeof(unix_address.sun_path) - 1);
        EXPECT_EQ(bind(unix_fd, reinterpret_cast<const sockaddr*>(&unix_address), sizeof(unix_address)), 0);
        // Closing a bound unix socket does not remove its file. The path still exists, but
        // connecting to it is refused, which differs from the case where there is no file at all.
        close(unix_fd);

        const int tcp_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in tcp_address{};
        tcp_address.sin_family = AF_INET;
        tcp_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(tcp_address);
        EXPECT_EQ(bind(tcp_fd, reinterpret_cast<const sockaddr*>(&tcp_address), length), 0);
        // The port was left at 0, so bind let the kernel pick a free one, and only getsockname can
        // tell which. It has to be asked before the socket is closed.
        EXPECT_EQ(getsockname(tcp_fd, reinterpret_cast<sockaddr*>(&tcp_address), &length), 0);
        port_ = ntohs(tcp_address.sin_port);
        close(tcp_fd);
    }
    ~DeadServer() {
        std::error_code ignored;
        // With an error_code, remove_all reports file system failures there instead of throwing,
        // which would end the process from inside a destructor.
        std::filesystem::remove_all(dir_, ignored);
    }
    DeadServer(const DeadServer&) = delete;
    DeadServer& operator=(const DeadServer&) = delete;

    std::string unix_server() const { return "unix:" + socket_path(); }
    std::string tcp_server() const { return "tcp:127.0.0.1:" + std::to_string(port_); }

private:
    std::string socket_path() const { return (dir_ / "native").string(); }

    std::filesystem::path dir_;
    std::uint16_t port_ = 0;
};

TEST(Output, SaysInItsOwnWordsThatNoSoundServerRuns) {
    const DeadServer dead;
    const std::pair<const char*, std::string> cases[] = {
        {"no socket where the server would listen", "unix:/nonexistent/orvane-test"},
        {"a socket nobody listens on", dead.unix_server()},
        {"a closed loopback port", dead.tcp_server()},
    };
    for (const auto& [what, server] : cases) {
        SCOPED_TRACE(what);
        // The client library takes the server address from this variable, so it is set before
        // open. It stays set afterwards, and each case overwrites it for itself.
        ASSERT_EQ(setenv("PULSE_SERVER", server.c_str(), 1), 0);
        auto output = Output::open(std::make_shared<Jitter>());
        ASSERT_FALSE(output.ok());
        // The refusal itself, not the time limit, ended the wait.
        EXPECT_EQ(output.error().text(), "no hay ningún servidor de sonido en marcha");
        // Waiting here also keeps the cases apart: a thread left over from one would still bear
        // the same name while the next is checked.
        EXPECT_TRUE(testing::thread_named_within(Output::thread_name, false, 10s));
    }
}

TEST(Output, GivesUpOnAServerThatNeverAnswers) {
    testing::SilentServer server;
    ASSERT_EQ(setenv("PULSE_SERVER", server.server().c_str(), 1), 0);
    // The short limit replaces the default to keep the test quick. This server accepts no
    // conversation, so only the limit can end the wait.
    auto output = Output::open(std::make_shared<Jitter>(), 200ms);
    ASSERT_FALSE(output.ok());
    // The text differs from the one for a missing server, so this also shows that the silence was
    // not mistaken for a refusal.
    EXPECT_EQ(output.error().text(), "salida de sonido: el dispositivo no respondió a tiempo");
    // The abandoned thread does not linger.
    EXPECT_TRUE(testing::thread_named_within(Output::thread_name, false, 10s));
}

}  // namespace
}  // namespace ov::client::audio
