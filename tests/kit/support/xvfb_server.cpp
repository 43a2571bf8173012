#include "tests/kit/support/xvfb_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <exception>

namespace ov::kit::testing {

namespace {

constexpr int kStartTimeoutMs = 20'000;

// Reads the display number Xvfb writes once it accepts connections.
std::string readDisplayNumber(int fd) {
    std::string number;
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, kStartTimeoutMs) > 0) {
        char c = 0;
        const ssize_t n = read(fd, &c, 1);
        if (n <= 0 || c == '\n') break;
        number.push_back(c);
    }
    return number;
}

}  // namespace

std::unique_ptr<XvfbServer> XvfbServer::start(std::string& error, const std::string& screen) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<XvfbServer> server(new XvfbServer);
    try {
        // -noreset: a server that resets when its last client leaves refuses
        // connections meanwhile and forgets its state, as no desktop's does.
        server->process_.emplace(
            ov::testing::Launch{.argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp",
                                         "-noreset", "-screen", "0", screen},
                                .keptDescriptor = fds[1]});
    } catch (const std::exception& e) {
        error = e.what();
        close(fds[0]);
        close(fds[1]);
        return nullptr;
    }
    close(fds[1]);
    const std::string number = readDisplayNumber(fds[0]);
    close(fds[0]);
    if (number.empty()) {
        error = "Xvfb did not report a display";
        return nullptr;
    }
    server->display_ = ":" + number;
    return server;
}

void XvfbServer::kill() {
    if (heldName_ >= 0) return;
    process_->kill();
    // Xvfb takes the lowest number whose abstract socket it can bind; holding
    // the dead server's name keeps the number taken. Its clients then find
    // nobody listening there.
    const std::string name = "/tmp/.X11-unix/X" + display_.substr(1);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());  // abstract: a leading NUL
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    heldName_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (heldName_ >= 0 && ::bind(heldName_, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        ::close(heldName_);
        heldName_ = -1;
    }
}

XvfbServer::~XvfbServer() {
    if (heldName_ >= 0) ::close(heldName_);
}

}  // namespace ov::kit::testing
