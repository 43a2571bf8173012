// A viewer that asks the host to stop sending ends its session at the
// host's next write, whether the session has a connection of its own or
// runs through the relay, and however long the host writes nothing: a
// still screen sends a frame only now and then, and a busy machine may
// hold the host's video for longer than its transport holds a frame.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "client/host/frame_backlog.hpp"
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
    // Frames 60 a second, and seldom (a still screen): further apart than a
    // frame may wait in the transport before later frames give way.
    using std::chrono::milliseconds;
    const milliseconds sixty_a_second = milliseconds(1000) / 60;
    const milliseconds seldom = std::chrono::duration_cast<milliseconds>(3 * FrameBacklog::max_wait);
    for (const milliseconds interval : {sixty_a_second, seldom}) {
        SCOPED_TRACE(::testing::Message() << "a frame every " << interval.count() << " ms");
        SessionFixture f;
        auto admitted = f.admit("s-1", GetParam().direct);
        SteadyVideo video(f, 10'000, interval);
        ASSERT_TRUE(admitted.viewer->next_of<proto::to_viewer::Frame>(10s)) << "no video came";

        admitted.viewer->ask_host_to_stop_sending();
        const auto line = f.delegate->wait_for("disconnected s-1", 10s);
        ASSERT_TRUE(line) << "the host kept the session";
        EXPECT_EQ(*line, "disconnected s-1 write message: stream stopped by peer");
        EXPECT_FALSE(f.host.has_viewer());
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, HostViewerStopsIt, testing::both_paths(), testing::path_name);

}  // namespace
}  // namespace ov::client
