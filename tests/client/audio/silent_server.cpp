/*
 * Binds and listens on a Unix socket in a temporary directory, then leaves it alone until the
 * destructor closes it and removes the directory.
 */
#include "tests/client/audio/silent_server.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace ov::client::audio::testing {

SilentServer::SilentServer() {
    char pattern[] = "/tmp/orvane-silent-XXXXXX";
    EXPECT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path().c_str(), sizeof(address.sun_path) - 1);
    EXPECT_EQ(bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    // The kernel completes connections into this backlog without an accept(), so a client's
    // connect succeeds and its first wait for a reply hangs.
    EXPECT_EQ(listen(fd_, 4), 0);
}

SilentServer::~SilentServer() {
    close(fd_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

}  // namespace ov::client::audio::testing
