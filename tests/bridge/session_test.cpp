/*
 * Runs whole host and viewer sessions through the C exports against a signalling server in the
 * test process, then counts open file descriptors to see whether repeated sessions give theirs
 * back. SetUp fills the callback tables and a SessionSetup, which each test hands to run_session.
 * The session token comes from grant, which reaches the fixture's minter through the setup's
 * context pointer.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "testing/signal_server/server_fixture.hpp"
#include "tests/bridge/recording_table.h"
#include "tests/bridge/session_driver.h"

namespace ov::testing {
namespace {

constexpr const char* remote_id = "123456789";

// The count includes the "." and ".." entries and the descriptor opendir itself holds. That
// surplus is the same on each call, so results are only meaningful when compared with one another.
std::size_t open_descriptors() {
    std::size_t count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
    return count;
}

// Sessions between a host and a viewer of libov_client.so, driven from C,
// on a local signalling server of this process.
class BridgeSessions : public ::testing::Test {
protected:
    void SetUp() override {
        ov_client_fn_init_callback_vtable_hostdelegate(&rec_host_table);
        ov_client_fn_init_callback_vtable_viewerdelegate(&rec_viewer_table);
        rec_reset();
        server = fixture.server_info();
        device = fixture.device_token(remote_id);
        // The setup stores bare pointers into server and device, so both members are assigned
        // first and must not change while a session uses the setup.
        setup.server_host = server.host.c_str();
        setup.server_port = server.port;
        setup.server_fingerprint = server.cert_sha256.c_str();
        setup.device_token = device.c_str();
        setup.host_remote_id = remote_id;
        setup.api_key = fixture.minter.public_key().data();
        setup.grant = &grant;
        setup.context = &fixture;
    }
    void TearDown() override { rec_reset(); }

    static char* grant(const std::uint8_t viewer_key[32], const std::uint8_t host_key[32], void* context) {
        const auto* server_side = static_cast<const ServerFixture*>(context);
        SessionClaims claims;
        claims.sid = "session-" + std::to_string(++grants);
        claims.tgt = remote_id;
        claims.exp = unix_now() + 600;
        std::memcpy(claims.vk.data(), viewer_key, 32);
        // The host key claim is optional and starts empty; it needs a value before memcpy can
        // write into it.
        claims.hk.emplace();
        std::memcpy(claims.hk->data(), host_key, 32);
        // The caller releases the token with free(), so it has to come from malloc, which strdup
        // uses.
        return strdup(server_side->minter.mint(claims.to_json()).c_str());
    }

    // Static because each test gets a new fixture object; session ids therefore keep counting up
    // across the tests of one process.
    static inline int grants = 0;
    ServerFixture fixture;
    client::ServerInfo server;
    std::string device;
    SessionSetup setup{};
};

TEST_F(BridgeSessions, AHostAndAViewerMeetAndExchangeThroughTheExports) {
    setup.with_files = 1;
    EXPECT_EQ(run_session(&setup, 1001, 2001), 0);
}

TEST_F(BridgeSessions, FiftySessionsInARowLeaveNoDescriptorBehind) {
    // The first session creates what lives as long as the process (the
    // engine runtime's threads and their descriptors).
    ASSERT_EQ(run_session(&setup, 1100, 2100), 0);
    const std::size_t before = open_descriptors();
    // Starting at 1 gives handles 1101 to 1150 and 2101 to 2150, clear of the 1100 and 2100 used
    // by the warm-up session.
    for (std::uint64_t i = 1; i <= 50; ++i) {
        ASSERT_EQ(run_session(&setup, 1100 + i, 2100 + i), 0) << "session " << i;
        rec_reset();
    }
    // Closing endpoints drain for a moment before their sockets go.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (open_descriptors() > before && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_LE(open_descriptors(), before);
}

}  // namespace
}  // namespace ov::testing
