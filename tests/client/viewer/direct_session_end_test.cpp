// A direct connection is the session's alone: the session's end closes it,
// even under a write that waits for a host which stopped reading.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/client/viewer/scripted_host_rig.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using ov::testing::Rig;
namespace to_viewer = proto::to_viewer;

constexpr auto patience = 10000ms;

TEST(ViewerDirectSessionEnd, ClosesTheConnectionUnderAWriteTheHostNeverReads) {
    OV_SIGNAL_TEST_ISOLATED();
    Rig rig({.stops_reading = true});
    ASSERT_TRUE(rig.connect().ok());
    auto hello = rig.host->wait_hello(patience);
    ASSERT_TRUE(hello);
    ASSERT_TRUE(hello->direct);
    ASSERT_TRUE(rig.host->send(to_viewer::Displays{}));
    ASSERT_TRUE(rig.delegate->wait_for("connected", patience));

    // More than the host's receive window and the viewer's send window hold
    // together: the viewer's writer waits for a host that never reads.
    for (int i = 0; i < 32; ++i) rig.viewer->send_clipboard(std::string(1'000'000, 'x'));
    ASSERT_TRUE(rig.host->send(to_viewer::Closed{"sesión terminada"}));
    auto closed = rig.delegate->wait_for("closed", patience);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->text, "sesión terminada");

    // The viewer is still open; only the session's end closes the connection.
    EXPECT_TRUE(rig.host->wait_direct_closed(patience));
}

}  // namespace
}  // namespace ov::client
