/*
 * Tests how a viewer's control queue is fed: which video frames get in, when the application is
 * asked for a key frame, how notifications are ordered, withheld or cut, and what a disconnect
 * leaves behind. The fixture puts a channel into a run without a server, and the test pops the
 * queue where the session writer would. Frames go through `send_frame`, which answers at once
 * whether the frame was queued, while notifications arrive later from a task, so tests wait for
 * them. Both share the queue's 32 places, and frames are also limited by the channel's `in_flight`
 * count, which whoever pops a frame must lower.
 */
#include "client/host/viewer_feed.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "client/host/keyframe_answers.hpp"
#include "client/host/session_reasons.hpp"
#include "client/lib/identity.hpp"
#include "proto/framing/frame.hpp"
#include "proto/messages/codec.hpp"
#include "testing/engines/session_delegate.hpp"
#include "tests/client/host/attached_viewer.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
namespace out = proto::to_viewer;

// The remaining fields keep their defaults, so the size of a message with `data_size` 0 is the
// pure overhead that the frame limit test subtracts.
proto::VideoFrame frame(std::uint64_t sequence, bool keyframe, std::size_t data_size = 8) {
    proto::VideoFrame f;
    f.sequence = sequence;
    f.keyframe = keyframe;
    f.data.assign(data_size, 0x11);
    return f;
}

// A run with a viewer channel whose control queue the test reads in place of
// the session writer, and whose end requests it sees.
class FeedFixture {
public:
    // With `attach` false the channel and both receivers stay empty and `keyframe_wanted` is left
    // untouched; `take` must not be called then, as it reads through `to_viewer`.
    explicit FeedFixture(bool attach = true) : shared(testing::make_serverless_run(delegate)) {
        if (!attach) return;
        // The tests that fill the queue push exactly 32 messages, so this capacity and their loops
        // must change together.
        auto control = make_bounded_queue<proto::HostToViewer>(32);
        auto end = make_bounded_queue<EndRequest>(1);
        channel = std::make_shared<ViewerChannel>(std::move(control.first), std::move(end.first));
        to_viewer.emplace(std::move(control.second));
        ends.emplace(std::move(end.second));
        shared->viewer = ViewerLink{"s-1", channel};
        // A session opens wanting a key frame.
        shared->keyframe_wanted = true;
    }

    ~FeedFixture() { shared->endpoint.close(0, ""); }

    // The next queued message, taken as the writer takes it; waits for
    // notifications, which are queued by a task.
    std::optional<proto::HostToViewer> take(std::chrono::milliseconds limit = 10s) {
        // The queue is tried before the deadline is checked, so a limit of 0 ms still takes a
        // message that is already there. Showing that nothing comes costs the whole limit, hence
        // the short limits where no message is expected.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (auto message = to_viewer->try_pop()) {
                // Only frames are counted in flight. Without this the frames taken would still
                // count as waiting, and the gate of three would stay shut.
                if (std::holds_alternative<out::Frame>(*message)) --channel->in_flight;
                return message;
            }
            if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(1ms);
        }
    }

    // Declared ahead of `shared`, whose initializer uses it: members are built in the order of
    // declaration.
    std::shared_ptr<ov::testing::SessionDelegate> delegate = std::make_shared<ov::testing::SessionDelegate>();
    std::shared_ptr<Shared> shared;
    std::shared_ptr<ViewerChannel> channel;
    std::optional<QueueReceiver<proto::HostToViewer>> to_viewer;
    std::optional<QueueReceiver<EndRequest>> ends;
};

TEST(SendFrame, KeepsThreeWaitingGatesOnKeyFramesAndAsksAtMostOnceASecond) {
    FeedFixture f;
    enum Step { delta, key, take, later };
    // `queued` is what `send_frame` must return and has no meaning for `take` and `later`;
    // `requests` is the running total of key frame requests after the step, not the number it
    // adds.
    struct Row {
        Step step;
        bool queued;
        int requests;
    };
    const std::vector<Row> rows = {
        {delta, false, 0},  // the session opened wanting a key frame
        {delta, false, 0}, {key, true, 0},    {delta, true, 0},
        {delta, true, 0},  {delta, false, 1},  // a fourth waiting frame
        {delta, false, 1},                     // held back until a key frame, without asking again
        {key, false, 1},                       // a key frame that finds no room asks again, a second on
        {take, false, 1},  {take, false, 1},  {delta, false, 1},
        {key, true, 1},    {delta, true, 1},  {delta, false, 1},  // owed, within the second
        {later, false, 1},                                        // the second has passed
        {delta, false, 2},                                        // the owed request is made once
        {delta, false, 2},
    };
    std::uint64_t sequence = 0;
    std::vector<std::uint64_t> queued;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const Row& row = rows[i];
        if (row.step == take) {
            auto message = f.take();
            ASSERT_TRUE(message);
        } else if (row.step == later) {
            // The gap runs from the request made at the fourth waiting frame, so sleeping a full
            // gap from here is surely past it. The rows between that request and this one rely on
            // running within the gap.
            std::this_thread::sleep_for(KeyframeAnswers::min_gap + 10ms);
        } else {
            // Only frames sent advance the sequence, refused ones included: the first key frame is
            // 3, and those queued are 3, 4, 5, 10 and 11.
            ++sequence;
            EXPECT_EQ(send_frame(*f.shared, frame(sequence, row.step == key)), row.queued);
            if (row.queued) queued.push_back(sequence);
        }
        EXPECT_EQ(f.delegate->keyframe_requests.load(), row.requests);
    }
    std::vector<std::uint64_t> taken = {3, 4};  // the two the writer took above
    while (auto message = f.take(0ms)) taken.push_back(std::get<out::Frame>(*message).frame.sequence);
    // After the two taken by hand, the drain yields 5, 10 and 11, which shows that a refused frame
    // leaves nothing in the queue and that the order is kept.
    EXPECT_EQ(taken, queued);
}

TEST(SendFrame, WithoutAViewerDropsTheFrameAndChangesNothing) {
    FeedFixture f(false);
    EXPECT_FALSE(send_frame(*f.shared, frame(1, true)));
    EXPECT_FALSE(f.shared->keyframe_wanted.load());
    EXPECT_EQ(f.delegate->keyframe_requests.load(), 0);
}

TEST(SendFrame, AFullQueueDropsTheFrameAndAsksForAKeyFrame) {
    FeedFixture f;
    // Echoes are not frames, so `in_flight` stays at 0 and the refusal can only come from the full
    // queue. The frame is a key frame because a delta would be dropped anyway while a key frame is
    // wanted.
    for (int i = 0; i < 32; ++i) ASSERT_EQ(f.channel->try_push(out::Echo{1}), PushResult::pushed);
    EXPECT_FALSE(send_frame(*f.shared, frame(1, true)));
    EXPECT_EQ(f.delegate->keyframe_requests.load(), 1);
    // A frame that never entered the queue will never be popped, so a count left behind for it
    // would take up one of the three places for good.
    EXPECT_EQ(f.channel->in_flight.load(), 0u);
}

TEST(SendFrame, RefusesAFrameWhoseSealedMessageWouldExceedTheFrameLimit) {
    FeedFixture f;
    // Frame overhead: tag, sequence, flag, codec, sizes, counts and lengths.
    const std::size_t fitting = proto::max_frame_body - 16 - frame_message_size(frame(1, true, 0)) - 3;
    // Confirms the 3 subtracted above: a message with `fitting` data bytes grows by those bytes
    // and three more over an empty one, and so lands exactly on the limit.
    EXPECT_EQ(frame_message_size(frame(1, true, fitting)) + 16, proto::max_frame_body);
    EXPECT_FALSE(send_frame(*f.shared, frame(1, true, fitting + 1)));
    EXPECT_EQ(f.delegate->keyframe_requests.load(), 1);
    EXPECT_TRUE(send_frame(*f.shared, frame(2, true, fitting)));
}

TEST(FrameMessageSize, MatchesTheEncoding) {
    // 127, 128 and 16384 lie at points where a number written in groups of seven bits gains a
    // byte, and `UINT64_MAX` is the longest case; a size computed with fixed widths would differ
    // from the encoding.
    std::vector<proto::VideoFrame> frames = {frame(0, false, 0), frame(127, true, 127), frame(128, true, 128),
                                             frame(UINT64_MAX, false, 16384)};
    frames[1].parameter_sets = {proto::Bytes(3, 1), proto::Bytes(200, 2)};
    frames[2].width = 3840;
    frames[2].height = 2160;
    frames[2].codec = proto::VideoCodec::H264;
    frames[3].capture_us = UINT64_MAX;
    for (const auto& f : frames) {
        SCOPED_TRACE(f.sequence);
        EXPECT_EQ(frame_message_size(f), proto::encode(proto::HostToViewer(out::Frame{f})).size());
    }
}

TEST(ViewerNotifications, KeepTheirOrderBehindAFullQueue) {
    FeedFixture f;
    for (int i = 0; i < 32; ++i) ASSERT_EQ(f.channel->try_push(out::Echo{1}), PushResult::pushed);
    // Of a kind that a newer one does not replace (clipboard texts are).
    for (int i = 0; i < 20; ++i) notify_viewer(*f.shared, out::SharedRoot{std::to_string(i)});
    // Each message taken frees a place for a waiting notification; the echoes were queued first,
    // so these 32 are all echoes.
    for (int i = 0; i < 32; ++i) ASSERT_TRUE(f.take());
    for (int i = 0; i < 20; ++i) {
        auto message = f.take();
        ASSERT_TRUE(message);
        EXPECT_EQ(std::get<out::SharedRoot>(*message).name, std::to_string(i));
    }
}

TEST(ViewerNotifications, ClipboardOnlyWhileControlIsAllowedAndControlAlwaysSent) {
    FeedFixture f;
    set_control_allowed(*f.shared, false);
    send_clipboard(*f.shared, "secreto");
    // Repeating the same value must still send a message, so two "false" entries are expected. Had
    // the first clipboard text been let through, it would stand between them.
    set_control_allowed(*f.shared, false);
    set_control_allowed(*f.shared, true);
    send_clipboard(*f.shared, "hola");
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        auto message = f.take();
        ASSERT_TRUE(message) << "only " << i << " came";
        seen.push_back(proto::debug_string(*message));
    }
    EXPECT_THAT(seen, ::testing::ElementsAre(::testing::HasSubstr("false"), ::testing::HasSubstr("false"),
                                             ::testing::HasSubstr("true"), ::testing::HasSubstr("hola")));
    EXPECT_FALSE(f.take(200ms)) << "nothing more";
}

// A list longer than a viewer takes as it decodes is cut to its bound.
TEST(ViewerNotifications, DisplayAndResolutionListsAreCutToTheirBounds) {
    FeedFixture f;
    f.delegate->resolution_allowed = true;
    f.channel->probed = true;
    std::vector<proto::DisplayInfo> displays;
    for (std::uint32_t i = 0; i < 100; ++i) displays.push_back({i, "d", 1920, 1080});
    // Displays go first because a later `set_displays` sends known resolutions again, and that
    // extra message would upset the reads below.
    set_displays(*f.shared, displays, 0);
    EXPECT_EQ(std::get<out::Displays>(f.take().value()).displays.size(), proto::max_displays);
    set_resolutions(*f.shared, std::vector<proto::Resolution>(100, {1280, 720}));
    EXPECT_EQ(std::get<out::Resolutions>(f.take().value()).sizes.size(), proto::max_resolutions);
    EXPECT_FALSE(f.take(200ms)) << "nothing more";
}

// A display name longer than a viewer takes is cut to its bound at the start
// of a character, so that the list decodes and every name stays UTF-8.
TEST(ViewerNotifications, DisplayNamesAreCutToTheirBoundAtACharacter) {
    struct Case {
        const char* what;
        std::string name;
        std::string sent;
    };
    // With a bound of N, N-1 letters and a two-byte character make N+1 bytes; a plain cut at N
    // would keep half the character, so the name falls back to N-1. Three or four bytes after N-2
    // letters fall back to N-2, while two bytes after N-2 end exactly at N and stay.
    const std::string at_bound(proto::max_name_bytes, 'a');
    const std::string one_short(proto::max_name_bytes - 1, 'a');
    const std::string two_short(proto::max_name_bytes - 2, 'a');
    const Case cases[] = {
        {"at the bound", at_bound, at_bound},
        {"one byte past", at_bound + "b", at_bound},
        {"a two-byte character across the bound", one_short + "\xC3\xA9", one_short},
        {"a three-byte character across the bound", two_short + "\xE2\x82\xAC", two_short},
        {"a four-byte emoji across the bound", two_short + "\xF0\x9F\x96\xA5", two_short},
        {"a two-byte character ending at the bound", two_short + "\xC3\xA9", two_short + "\xC3\xA9"},
        {"a far longer name", std::string(5000, 'x'), std::string(proto::max_name_bytes, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FeedFixture f;
        set_displays(*f.shared, {{1, c.name, 1920, 1080}, {2, "Lateral", 1280, 1024}}, 1);
        const auto sent = f.take();
        ASSERT_TRUE(sent);
        const auto decoded = proto::decode<proto::HostToViewer>(proto::encode(*sent));
        ASSERT_TRUE(decoded.ok()) << decoded.error().text();
        const auto& displays = std::get<out::Displays>(*decoded).displays;
        ASSERT_EQ(displays.size(), 2u);
        EXPECT_EQ(displays[0].name, c.sent);
        EXPECT_EQ(displays[1].name, "Lateral");
    }
}

TEST(ViewerNotifications, ResolutionsGoOnlyToAProbedViewerWithTwoSizesOrMore) {
    FeedFixture f;
    f.delegate->resolution_allowed = true;
    set_resolutions(*f.shared, {{1920, 1080}, {1280, 720}});
    EXPECT_FALSE(f.take(100ms));  // not probed yet

    f.channel->probed = true;
    set_resolutions(*f.shared, {{1920, 1080}});
    EXPECT_FALSE(f.take(100ms));  // one size is no choice

    set_resolutions(*f.shared, {{1920, 1080}, {1280, 720}});
    auto sizes = f.take();
    ASSERT_TRUE(sizes);
    // No display list has been set yet, so the sizes carry id 0.
    EXPECT_EQ(std::get<out::Resolutions>(*sizes).display_id, 0u);

    // A new current display sends the stored sizes again under its id, after the display list,
    // without another call to `set_resolutions`.
    set_displays(*f.shared, {{4, "Lateral", 1280, 1024}}, 4);
    EXPECT_EQ(std::get<out::Displays>(f.take().value()).current, 4u);
    EXPECT_EQ(std::get<out::Resolutions>(f.take().value()).display_id, 4u);

    f.delegate->resolution_allowed = false;
    set_resolutions(*f.shared, {{1920, 1080}, {1280, 720}});
    EXPECT_FALSE(f.take(100ms));
}

TEST(DisconnectViewer, QueuesClosedAndLatchesTheFirstEndRequest) {
    FeedFixture f;
    disconnect_viewer(*f.shared, "Adiós");
    // Comes second and must be ignored: the reason read below is still that of the host's own
    // disconnect. The host's words travel only in `Closed`, not in the end request.
    f.channel->request_end({std::string(replaced_reason), true});
    EXPECT_TRUE(f.channel->end_requested());
    EXPECT_EQ(std::get<out::Closed>(f.take().value()).reason, "Adiós");
    auto request = f.ends->try_pop();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->reason, host_closed_reason);
    EXPECT_TRUE(request->drain_first);
    EXPECT_FALSE(f.ends->try_pop());
}

}  // namespace
}  // namespace ov::client
