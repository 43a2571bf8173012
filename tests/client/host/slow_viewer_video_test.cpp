// Video for a viewer that reads slowly or not at all: frames dropped for its
// transport cost the host at most about one key frame a second, and a viewer
// that reads nothing is ended.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/host/session_reasons.hpp"
#include "client/host/viewer_feed.hpp"
#include "tests/client/host/attached_viewer.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto frame_interval = 1000ms / 60;
constexpr Clock::duration window = 5s;

// A run whose viewer channel has a transport the test drives: each tick the
// application sends a frame (a key frame when one was asked for since the
// last), the writer hands every queued frame to the transport, and the
// viewer reads whole messages at its own pace, or none.
class SimulatedViewer {
public:
    SimulatedViewer() {
        auto control = make_control_queue();
        auto end = make_bounded_queue<EndRequest>(1);
        channel_ =
            std::make_shared<ViewerChannel>(std::move(control.first), std::move(end.first), transport_);
        to_viewer_.emplace(std::move(control.second));
        ends_.emplace(std::move(end.second));
        std::lock_guard lock(run_.shared->viewer_mutex);
        run_.shared->viewer = ViewerLink{"s-1", channel_};
    }

    // Runs for `duration` or until the session is asked to end; the viewer
    // reads one message every `read_every` (at once for zero) until
    // `reading_for` has passed, then nothing.
    void run(Clock::duration duration, Clock::duration read_every, Clock::duration reading_for) {
        const auto start = Clock::now();
        auto next_read = start;
        while (Clock::now() - start < duration && !ended()) {
            const auto now = Clock::now();
            if (now - start < reading_for) read(now, read_every, next_read);
            write(now);
            produce(now - start);
            std::this_thread::sleep_for(frame_interval);
        }
        ran_for = Clock::now() - start;
    }

    // The end request the session got, if any.
    std::optional<EndRequest> end_request() {
        if (!end_request_) end_request_ = ends_->try_pop();
        return end_request_;
    }

    // Key frames the application was asked for in each window of the run.
    std::vector<int> keyframes_asked;
    int keyframes_read = 0;
    int deltas_read = 0;
    Clock::duration ran_for{};

private:
    bool ended() { return end_request().has_value(); }

    void read(Clock::time_point now, Clock::duration read_every, Clock::time_point& next_read) {
        while (!in_transport_.empty() && next_read <= now) {
            transport_->sent = in_transport_.front().end;
            (in_transport_.front().keyframe ? keyframes_read : deltas_read)++;
            in_transport_.pop_front();
            next_read += read_every;
        }
        // A reader with nothing to read waits for the next message.
        if (in_transport_.empty() && next_read < now) next_read = now;
    }

    void write(Clock::time_point now) {
        while (auto message = to_viewer_->try_pop()) {
            const auto* frame = std::get_if<proto::to_viewer::Frame>(&*message);
            if (!frame) continue;
            --channel_->in_flight;
            transport_->written += frame->frame.data.size();
            in_transport_.push_back({transport_->written.load(), frame->frame.keyframe});
            channel_->frames_in_transport.frame_written(now);
        }
    }

    void produce(Clock::duration since_start) {
        const int asked = run_.delegate->keyframe_requests.load();
        const auto index = static_cast<std::size_t>(since_start / window);
        if (keyframes_asked.size() <= index) keyframes_asked.resize(index + 1);
        keyframes_asked[index] += asked - asked_;
        proto::VideoFrame frame;
        frame.sequence = ++sequence_;
        frame.keyframe = asked > asked_;
        frame.data.assign(frame.keyframe ? 3000 : 1000, 0x11);
        asked_ = asked;
        send_frame(*run_.shared, std::move(frame));
    }

    struct InTransport {
        std::uint64_t end;
        bool keyframe;
    };

    testing::RunState run_;
    std::shared_ptr<proto::SendProgress> transport_ = std::make_shared<proto::SendProgress>();
    std::shared_ptr<ViewerChannel> channel_;
    std::optional<QueueReceiver<proto::HostToViewer>> to_viewer_;
    std::optional<QueueReceiver<EndRequest>> ends_;
    std::optional<EndRequest> end_request_;
    std::deque<InTransport> in_transport_;
    std::uint64_t sequence_ = 0;
    int asked_ = 0;
};

std::string joined(const std::vector<int>& counts) {
    std::string text;
    for (const int count : counts) text += (text.empty() ? "" : " ") + std::to_string(count);
    return text;
}

int total(const std::vector<int>& counts) {
    int sum = 0;
    for (const int count : counts) sum += count;
    return sum;
}

// At most one a second, and one for a second begun.
bool about_once_a_second(int asked, Clock::duration ran_for) {
    return asked <= 1 + static_cast<int>(std::chrono::ceil<std::chrono::seconds>(ran_for).count());
}

TEST(SlowViewerVideo, AViewerThatStopsReadingCostsNoKeyFramesAndIsEndedAfterItsSilence) {
    SimulatedViewer viewer;
    // It reads everything for a second, then nothing; given time enough to
    // be ended on a slow machine.
    viewer.run(FrameBacklog::max_silence + 20s, 0ms, 1s);
    ::testing::Test::RecordProperty("keyframes_asked_per_5s", joined(viewer.keyframes_asked));
    EXPECT_TRUE(about_once_a_second(total(viewer.keyframes_asked), viewer.ran_for))
        << joined(viewer.keyframes_asked) << " in " << viewer.ran_for / 1ms << " ms";
    const auto request = viewer.end_request();
    ASSERT_TRUE(request) << "not ended";
    EXPECT_EQ(request->reason, viewer_stalled_reason);
    EXPECT_FALSE(request->drain_first);
    EXPECT_GE(viewer.ran_for, FrameBacklog::max_silence);
}

TEST(SlowViewerVideo, AViewerReadingSlowerThanTheVideoGetsMostlyDeltaFrames) {
    SimulatedViewer viewer;
    // 25 messages a second against 60 frames.
    viewer.run(window, 40ms, window);
    ::testing::Test::RecordProperty("keyframes_asked_per_5s", joined(viewer.keyframes_asked));
    ::testing::Test::RecordProperty("keyframes_read", viewer.keyframes_read);
    ::testing::Test::RecordProperty("deltas_read", viewer.deltas_read);
    EXPECT_TRUE(about_once_a_second(total(viewer.keyframes_asked), viewer.ran_for))
        << joined(viewer.keyframes_asked) << " in " << viewer.ran_for / 1ms << " ms";
    EXPECT_GT(viewer.deltas_read, 2 * viewer.keyframes_read)
        << viewer.keyframes_read << " key frames, " << viewer.deltas_read << " delta frames";
    EXPECT_FALSE(viewer.end_request()) << "a slow viewer is not a silent one";
}

}  // namespace
}  // namespace ov::client
