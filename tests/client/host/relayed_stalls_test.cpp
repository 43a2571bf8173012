// Relayed viewers that stop reading, ended one after another, hold nothing
// of the host's connection to the server: the next viewer is still
// admitted and served.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "client/host/session_reasons.hpp"
#include "tests/client/host/session_fixture.hpp"
#include "tests/client/host/steady_video.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using testing::SessionFixture;
using testing::SteadyVideo;

TEST(HostRelayedStalls, TwoStalledViewersInTurnLeaveTheNextOneAdmittedAndServed) {
    SessionFixture f;
    // 12 MB/s: the relay's windows for a stalled session fill in seconds.
    SteadyVideo video(f, 200'000);

    // Each viewer stops reading and stays; the host, its stream through the
    // relay full, ends the session as stalled.
    std::vector<std::unique_ptr<ov::testing::ScriptedViewer>> stalled;
    for (const std::string sid : {"s-1", "s-2"}) {
        SCOPED_TRACE(sid);
        auto admitted = f.admit(sid, false);
        ASSERT_TRUE(admitted.viewer->next_of<proto::to_viewer::Frame>(10s)) << "no video came";
        admitted.viewer->stop_reading();
        const auto line = f.delegate->wait_for("disconnected " + sid, 120s);
        ASSERT_TRUE(line) << "not ended";
        ASSERT_EQ(*line, "disconnected " + sid + " " + std::string(viewer_stalled_reason));
        stalled.push_back(std::move(admitted.viewer));
    }

    auto next = f.admit("s-3", false);
    EXPECT_TRUE(next.viewer->next_of<proto::to_viewer::Frame>(10s)) << "no video came";
}

}  // namespace
}  // namespace ov::client
