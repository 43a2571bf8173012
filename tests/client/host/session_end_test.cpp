// A session's end ends all of it: nothing it held on the server's
// connection outlives it, even when its viewer keeps its side open.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/client/host/session_fixture.hpp"

namespace ov::client {
namespace {

using testing::SessionFixture;

TEST(HostSessionEnd, RelayedSessionsGiveTheirServerStreamBackWhileTheirViewersStayOpen) {
    SessionFixture f;
    // The server lets a connection keep 16 streams open; each session below
    // replaces the one before, whose viewer neither reads nor closes.
    constexpr int sessions = 20;
    std::vector<std::unique_ptr<ov::testing::ScriptedViewer>> viewers;
    for (int i = 1; i <= sessions; ++i) {
        const std::string sid = "s-" + std::to_string(i);
        SCOPED_TRACE(sid);
        auto admitted = f.admit(sid, false);
        ASSERT_TRUE(f.delegate->wait_for("connected " + sid + " relayed"));
        if (i > 1) {
            ASSERT_TRUE(f.delegate->wait_for("disconnected s-" + std::to_string(i - 1)));
        }
        viewers.push_back(std::move(admitted.viewer));
    }
}

}  // namespace
}  // namespace ov::client
