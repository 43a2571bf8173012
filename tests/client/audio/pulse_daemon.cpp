/*
 * Runs a throwaway PulseAudio process and offers helpers that watch this process's threads by
 * name. start() makes a temporary directory, launches the server with its socket and log inside
 * it, and polls the socket until a connection succeeds, the process exits or ten seconds pass. The
 * directory outlives stop() and goes with the object, so the log can still be read after the
 * server has ended.
 */
#include "tests/client/audio/pulse_daemon.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace ov::client::audio::testing {

PulseDaemon::~PulseDaemon() {
    // The server goes first, because its socket and log live in the directory removed next.
    stop();
    if (!dir_.empty()) {
        // The overload taking an error_code reports failure without throwing, which a destructor
        // must not do.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

void PulseDaemon::stop() {
    // Does nothing when no server is held, so the destructor may call it after a test already has.
    server_.reset();
}

bool PulseDaemon::accepts_connections() const {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path().c_str(), sizeof(address.sun_path) - 1);
    // The socket file can exist before the server listens on it. Only a successful connect shows
    // that clients can get in.
    const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return ok;
}

std::string PulseDaemon::start() {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/orvane-pulse-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return std::string("mkdtemp: ") + std::strerror(errno);
    dir_ = pattern;

    // The server's own environment: a private runtime and home directory.
    std::vector<std::string> environment = {"XDG_RUNTIME_DIR=" + dir_, "HOME=" + dir_};
    // The inherited values of the two overridden variables are left out. With duplicates it would
    // be up to the reader which one wins.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        if (!entry.starts_with("XDG_RUNTIME_DIR=") && !entry.starts_with("HOME="))
            environment.emplace_back(entry);
    }
    const std::string log = dir_ + "/server.log";
    try {
        // -n skips the default startup script, so the modules loaded are the two named by -L. An
        // idle time of -1 keeps the server up while no client is connected.
        server_.emplace(ov::testing::Launch{
            .argv = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                     "--use-pid-file=no", "--realtime=no", "--high-priority=no", "--log-target=stderr", "-L",
                     std::string("module-null-sink sink_name=") + sink_name + " rate=48000 channels=2", "-L",
                     "module-native-protocol-unix auth-anonymous=1 socket=" + socket_path()},
            .environment = std::move(environment),
            .log = log});
    } catch (const std::exception& e) {
        return e.what();
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!accepts_connections()) {
        // Looking at the process in each round reports an early exit at once, with the server's
        // log, instead of after the full ten seconds.
        if (!server_->running()) {
            server_.reset();
            std::ifstream text(log);
            return "pulseaudio exited: " + std::string(std::istreambuf_iterator<char>(text), {});
        }
        if (std::chrono::steady_clock::now() > deadline) return "pulseaudio did not open its socket";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

// The kernel keeps at most 15 bytes of a thread name, so a longer name finds no match. A thread
// that ends during the scan leaves a comm file that cannot be read and is passed over.
bool thread_named(const std::string& name) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) return true;
    }
    return false;
}

bool thread_named_within(const std::string& name, bool wanted, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The state is looked at before the clock, so even a limit of zero gets one look.
    while (thread_named(name) != wanted) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace ov::client::audio::testing
