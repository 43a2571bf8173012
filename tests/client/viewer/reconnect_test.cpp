// `connect` while a connection runs: the new connection replaces the old,
// which says nothing more to the application.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "testing/engines/two_engines.hpp"
#include "tests/client/viewer/recording_delegate.hpp"
#include "tests/testing/signal_server/signal_harness.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using ov::testing::TwoEngines;

constexpr auto wait = 10000ms;

TEST(ViewerReconnect, AConnectWhileAConnectionRunsReplacesItAndTheOldOneSaysNothing) {
    OV_SIGNAL_TEST_ISOLATED();
    auto viewer_delegate = std::make_shared<RecordingDelegate>();
    TwoEngines engines(viewer_delegate);
    ASSERT_TRUE(engines.connect(false).ok());
    auto first = viewer_delegate->wait_for("connected", wait);
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->flag);  // direct

    // Relayed this time, so that the two sessions are told apart.
    ASSERT_TRUE(engines.connect(true).ok());
    auto second = viewer_delegate->wait_for("connected", wait, 2);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->flag);
    EXPECT_NE(second->text, first->text) << "a fresh session key makes a fresh code";
    ASSERT_TRUE(engines.delegate->wait_for("disconnected session-7", wait));

    // The new session carries the application's messages.
    engines.viewer->send_clipboard("hola");
    ASSERT_TRUE(engines.delegate->wait_for("clipboard hola", wait));
    // The old connection, closed by the host and then by the viewer, reported
    // nothing: no close, no loss.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(viewer_delegate->of_kind("closed").empty());
    EXPECT_EQ(viewer_delegate->of_kind("connected").size(), 2u);
    EXPECT_FALSE(engines.viewer->connection_lost());
}

}  // namespace
}  // namespace ov::client
