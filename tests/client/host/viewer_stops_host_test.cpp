// A viewer that asks the host to stop sending ends its session at the
// host's next write, whether the session has a connection of its own or
// runs through the relay.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>

#include "tests/client/host/session_fixture.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using testing::SessionFixture;

// Video at 60 frames a second for as long as it lives.
class SteadyVideo {
public:
    explicit SteadyVideo(SessionFixture& f)
        : thread_([this, &f] {
              for (std::uint64_t sequence = 1; !stop_; ++sequence) {
                  proto::VideoFrame frame;
                  frame.sequence = sequence;
                  frame.keyframe = sequence == 1;
                  frame.data.assign(10'000, 0x33);
                  f.host.send_frame(std::move(frame));
                  std::this_thread::sleep_for(1000ms / 60);
              }
          }) {}
    ~SteadyVideo() {
        stop_ = true;
        thread_.join();
    }
    SteadyVideo(const SteadyVideo&) = delete;
    SteadyVideo& operator=(const SteadyVideo&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Path {
    const char* name;
    bool direct;
};

void PrintTo(const Path& path, std::ostream* out) {
    *out << path.name;
}

class HostViewerStopsIt : public ::testing::TestWithParam<Path> {};

TEST_P(HostViewerStopsIt, TheSessionEndsAtTheHostsNextWrite) {
    SessionFixture f;
    auto admitted = f.admit("s-1", GetParam().direct);
    SteadyVideo video(f);
    ASSERT_TRUE(admitted.viewer->next_of<proto::to_viewer::Frame>(10s)) << "no video came";

    admitted.viewer->ask_host_to_stop_sending();
    const auto line = f.delegate->wait_for("disconnected s-1", 10s);
    ASSERT_TRUE(line) << "the host kept the session";
    EXPECT_EQ(*line, "disconnected s-1 write message: stream stopped by peer");
    EXPECT_FALSE(f.host.has_viewer());
}

INSTANTIATE_TEST_SUITE_P(Paths, HostViewerStopsIt,
                         ::testing::Values(Path{"Direct", true}, Path{"Relayed", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ov::client
