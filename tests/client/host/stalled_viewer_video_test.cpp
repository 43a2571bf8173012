// Video for a viewer on a real session stream that reads slowly or stops
// reading: the host asks its application for at most about one key frame a
// second, and a viewer that reads nothing is ended.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/host/session_reasons.hpp"
#include "tests/client/host/session_fixture.hpp"

namespace ov::client {
namespace {

using testing::SessionFixture;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Video at 60 frames a second as the program sends it: delta frames of 20 KB
// (9.6 Mbit/s), and a key frame three times that size whenever the host
// asked for one since the last frame. Counts the key frames asked for.
class AnsweringFeed {
public:
    explicit AnsweringFeed(SessionFixture& f)
        : thread_([this, &f] {
              // The session's opening request is answered by the first frame.
              int answered = 0;
              for (std::uint64_t sequence = 1; !stop_; ++sequence) {
                  const int asked = f.delegate->keyframe_requests.load();
                  proto::VideoFrame frame;
                  frame.sequence = sequence;
                  frame.keyframe = asked > answered;
                  frame.data.assign(frame.keyframe ? 60'000 : 20'000, 0x22);
                  answered = asked;
                  f.host.send_frame(std::move(frame));
                  std::this_thread::sleep_for(1000ms / 60);
              }
          }) {}
    ~AnsweringFeed() { stop(); }

    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// At most one a second, and one for a second begun.
bool about_once_a_second(int asked, Clock::duration over) {
    return asked <= 1 + static_cast<int>(std::chrono::ceil<std::chrono::seconds>(over).count());
}

TEST(StalledViewerVideo, AViewerThatStopsReadingCostsNoKeyFramesAndIsEndedAfterItsSilence) {
    SessionFixture f;
    auto admitted = f.admit("s1");
    AnsweringFeed feed(f);
    ASSERT_TRUE(admitted.viewer->next_of<proto::to_viewer::Frame>(10s)) << "no video came";
    admitted.viewer->stop_reading();
    const int asked_before = f.delegate->keyframe_requests.load();
    const auto stopped = Clock::now();

    // The stream's flow-control window fills first, then the silence runs.
    // The viewer still pings every second, as ours do.
    std::optional<std::string> ended;
    for (std::uint64_t ping = 0; !ended && Clock::now() - stopped < 120s; ++ping) {
        (void)admitted.viewer->send(proto::to_host::Ping{ping});
        ended = f.delegate->wait_for("disconnected s1", 1s);
    }
    const auto over = Clock::now() - stopped;
    feed.stop();
    const int asked = f.delegate->keyframe_requests.load() - asked_before;
    ::testing::Test::RecordProperty("keyframes_asked", asked);
    ::testing::Test::RecordProperty("ended_after_ms", static_cast<int>(over / 1ms));
    EXPECT_TRUE(about_once_a_second(asked, over)) << asked << " in " << over / 1ms << " ms";
    ASSERT_TRUE(ended) << "not ended";
    EXPECT_EQ(*ended, "disconnected s1 " + std::string(viewer_stalled_reason));
}

TEST(StalledViewerVideo, AViewerReadingOneMessageEvery40MsGetsMostlyDeltaFrames) {
    SessionFixture f;
    auto admitted = f.admit("s1");
    admitted.viewer->read_every(40ms);
    const int asked_before = f.delegate->keyframe_requests.load();
    const auto start = Clock::now();
    AnsweringFeed feed(f);
    int keyframes = 0;
    int deltas = 0;
    // Long enough for the stream's flow-control window to fill and for the
    // reader to open it again a few times; the viewer pings every second
    // meanwhile, as ours do.
    std::uint64_t pings = 0;
    while (Clock::now() - start < 20s) {
        if (Clock::now() - start >= pings * 1s) {
            ASSERT_TRUE(admitted.viewer->send(proto::to_host::Ping{pings++}));
        }
        auto frame = admitted.viewer->next_of<proto::to_viewer::Frame>(1s);
        if (frame) (frame->frame.keyframe ? keyframes : deltas)++;
    }
    feed.stop();
    const auto over = Clock::now() - start;
    const int asked = f.delegate->keyframe_requests.load() - asked_before;
    ::testing::Test::RecordProperty("keyframes_asked", asked);
    ::testing::Test::RecordProperty("keyframes_read", keyframes);
    ::testing::Test::RecordProperty("deltas_read", deltas);
    EXPECT_TRUE(about_once_a_second(asked, over)) << asked << " in " << over / 1ms << " ms";
    EXPECT_GT(deltas, 2 * keyframes) << keyframes << " key frames, " << deltas << " delta frames";
    EXPECT_FALSE(f.delegate->wait_for("disconnected", 0ms)) << "a slow viewer is not a silent one";
}

}  // namespace
}  // namespace ov::client
