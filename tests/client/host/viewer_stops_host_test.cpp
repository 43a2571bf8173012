// A viewer that asks the host to stop sending ends its session at the
// host's next write, whether the session has a connection of its own or
// runs through the relay.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "tests/client/host/session_fixture.hpp"
#include "tests/client/host/session_paths.hpp"
#include "tests/client/host/steady_video.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using testing::Path;
using testing::SessionFixture;
using testing::SteadyVideo;

class HostViewerStopsIt : public ::testing::TestWithParam<Path> {};

TEST_P(HostViewerStopsIt, TheSessionEndsAtTheHostsNextWrite) {
    SessionFixture f;
    auto admitted = f.admit("s-1", GetParam().direct);
    SteadyVideo video(f, 10'000);
    ASSERT_TRUE(admitted.viewer->next_of<proto::to_viewer::Frame>(10s)) << "no video came";

    admitted.viewer->ask_host_to_stop_sending();
    const auto line = f.delegate->wait_for("disconnected s-1", 10s);
    ASSERT_TRUE(line) << "the host kept the session";
    EXPECT_EQ(*line, "disconnected s-1 write message: stream stopped by peer");
    EXPECT_FALSE(f.host.has_viewer());
}

INSTANTIATE_TEST_SUITE_P(Paths, HostViewerStopsIt, testing::both_paths(), testing::path_name);

}  // namespace
}  // namespace ov::client
