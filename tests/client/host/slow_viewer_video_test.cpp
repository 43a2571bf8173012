// Video for a viewer whose transport takes fewer frames than the host sends:
// the frames dropped for it cost the host at most about one key frame a
// second, and the frames it gets are mostly delta frames.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <thread>

#include "client/host/viewer_feed.hpp"
#include "tests/client/host/attached_viewer.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto frame_interval = 1000ms / 60;

// A run whose viewer channel has a transport the test drives: each tick the
// application sends a frame (a key frame when one was asked for since the
// last), the writer hands every queued frame to the transport, and the
// viewer reads whole messages at its own pace.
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

    // Runs for `duration`, the viewer reading one message every `read_every`.
    void run(Clock::duration duration, Clock::duration read_every) {
        const auto start = Clock::now();
        auto next_read = start;
        while (Clock::now() - start < duration) {
            const auto now = Clock::now();
            read(now, read_every, next_read);
            write(now);
            produce();
            std::this_thread::sleep_for(frame_interval);
        }
        ran_for = Clock::now() - start;
    }

    // Whether the session was asked to end.
    bool end_requested() { return ends_->try_pop().has_value(); }

    int keyframes_asked = 0;
    int keyframes_read = 0;
    int deltas_read = 0;
    Clock::duration ran_for{};

private:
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

    void produce() {
        const int asked = run_.delegate->keyframe_requests.load();
        keyframes_asked += asked - asked_;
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
    std::deque<InTransport> in_transport_;
    std::uint64_t sequence_ = 0;
    int asked_ = 0;
};

// At most one a second, and one for a second begun.
bool about_once_a_second(int asked, Clock::duration ran_for) {
    return asked <= 1 + static_cast<int>(std::chrono::ceil<std::chrono::seconds>(ran_for).count());
}

TEST(SlowViewerVideo, AViewerReadingSlowerThanTheVideoGetsMostlyDeltaFrames) {
    SimulatedViewer viewer;
    // 25 messages a second against 60 frames.
    viewer.run(5s, 40ms);
    ::testing::Test::RecordProperty("keyframes_asked", viewer.keyframes_asked);
    ::testing::Test::RecordProperty("keyframes_read", viewer.keyframes_read);
    ::testing::Test::RecordProperty("deltas_read", viewer.deltas_read);
    EXPECT_TRUE(about_once_a_second(viewer.keyframes_asked, viewer.ran_for))
        << viewer.keyframes_asked << " in " << viewer.ran_for / 1ms << " ms";
    EXPECT_GT(viewer.deltas_read, 2 * viewer.keyframes_read)
        << viewer.keyframes_read << " key frames, " << viewer.deltas_read << " delta frames";
    EXPECT_FALSE(viewer.end_requested()) << "a slow viewer is not a silent one";
}

}  // namespace
}  // namespace ov::client
