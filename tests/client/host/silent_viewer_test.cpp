// A viewer that falls silent, with its connection or the relay still up,
// is given up by the host, directly or relayed; one that only speaks
// seldom keeps its session.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "client/host/session_reasons.hpp"
#include "tests/client/host/session_fixture.hpp"
#include "tests/client/host/session_paths.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using testing::Path;
using testing::SessionFixture;
using Clock = std::chrono::steady_clock;

// How long a viewer gives a silent host before it ends its own side.
constexpr auto viewer_patience = 10s;

// Small frames at 30 a second from the host's application, until dropped.
class Video {
public:
    explicit Video(SessionFixture& f)
        : thread_([this, &f] {
              for (std::uint64_t sequence = 1; !stop_; ++sequence) {
                  proto::VideoFrame frame;
                  frame.sequence = sequence;
                  frame.keyframe = true;
                  frame.data.assign(5'000, 0x22);
                  f.host.send_frame(std::move(frame));
                  std::this_thread::sleep_for(1000ms / 30);
              }
          }) {}
    ~Video() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Expects the session of `silent`, admitted at `admitted`, to end for its
// silence: not before a viewer would give up a silent host, nor long after.
void expect_given_up(SessionFixture& f, SessionFixture::Admitted& silent, Clock::time_point admitted) {
    EXPECT_FALSE(f.delegate->wait_for("disconnected s-1", viewer_patience))
        << "given up before a viewer would give up a silent host";
    const auto line = f.delegate->wait_for("disconnected s-1", 40s);
    ASSERT_TRUE(line) << "still connected after "
                      << std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - admitted).count()
                      << " s";
    EXPECT_EQ(*line, "disconnected s-1 " + std::string(viewer_silent_reason));
    EXPECT_FALSE(f.host.has_viewer());
    // The viewer is told nothing, but its side of the session ends.
    EXPECT_TRUE(silent.viewer->wait_host_gone(10s));
}

class HostSilentViewer : public ::testing::TestWithParam<Path> {};

TEST_P(HostSilentViewer, AViewerThatSendsNothingMoreIsGivenUp) {
    for (const bool video : {false, true}) {
        SCOPED_TRACE(video ? "while video goes to it" : "on a still screen");
        SessionFixture f;
        // Admitted, then not a word: its connection (or the relay's stream)
        // stays up and ends nothing.
        auto silent = f.admit("s-1", GetParam().direct);
        const auto admitted = Clock::now();
        std::optional<Video> feed;
        if (video) feed.emplace(f);
        expect_given_up(f, silent, admitted);
    }
}

TEST_P(HostSilentViewer, AViewerThatSpeaksEveryFewSecondsKeepsItsSession) {
    SessionFixture f;
    auto slow = f.admit("s-1", GetParam().direct);
    // Five times less often than our viewers ping, for longer than the
    // host waits for a word.
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(5s);
        ASSERT_TRUE(slow.viewer->send(proto::to_host::Ping{static_cast<std::uint64_t>(i)}));
    }
    EXPECT_FALSE(f.delegate->wait_for("disconnected s-1", 1s));
    EXPECT_TRUE(f.host.has_viewer());
}

INSTANTIATE_TEST_SUITE_P(Paths, HostSilentViewer, testing::both_paths(), testing::path_name);

}  // namespace
}  // namespace ov::client
