// A viewer that stays connected but stops reading costs the host a bounded
// amount of waiting notifications, and is then ended.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "client/host/session_reasons.hpp"
#include "client/host/viewer_feed.hpp"
#include "tests/client/host/attached_viewer.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using testing::TestChannel;
namespace out = proto::to_viewer;

// What the writer takes until `last` comes, waiting as long as a busy machine
// may hold the notification task back, and then whatever follows within
// 200 ms.
template <class Last>
std::vector<proto::HostToViewer> drain_through(TestChannel& channel, const Last& last) {
    using Clock = std::chrono::steady_clock;
    std::vector<proto::HostToViewer> taken;
    const auto give_up = Clock::now() + 10s;
    auto quiet_since = Clock::now();
    for (;;) {
        if (auto message = channel.to_viewer->try_pop()) {
            taken.push_back(std::move(*message));
            quiet_since = Clock::now();
            continue;
        }
        const bool last_came = !taken.empty() && last(taken.back());
        if (last_came ? Clock::now() - quiet_since >= 200ms : Clock::now() >= give_up) return taken;
        std::this_thread::sleep_for(1ms);
    }
}

TEST(ViewerNotifications, OnlyTheNewestClipboardTextWaitsForASlowViewer) {
    TestChannel channel(1);
    for (int i = 0; i < 40; ++i) {
        channel.channel->notify(out::Clipboard{std::string(1'000'000, static_cast<char>('a' + i % 26))});
    }
    EXPECT_FALSE(channel.channel->end_requested());

    const char newest = static_cast<char>('a' + 39 % 26);
    const auto taken = drain_through(channel, [newest](const proto::HostToViewer& message) {
        const auto* text = std::get_if<out::Clipboard>(&message);
        return text != nullptr && text->text[0] == newest;
    });
    // Once the notification task runs, the oldest still waiting goes into
    // the queue and one more may wait for room in the task; of the others
    // only the newest is left. A task that starts after the last notify
    // finds only the newest.
    ASSERT_GE(taken.size(), 1u);
    EXPECT_LE(taken.size(), 3u);
    EXPECT_EQ(std::get<out::Clipboard>(taken.back()).text[0], newest);
}

TEST(ViewerNotifications, AViewerThatDoesNotReadIsEndedWithAReason) {
    TestChannel channel(1);
    for (int i = 0; i < 200 && !channel.channel->end_requested(); ++i) {
        channel.channel->notify(out::ControlAllowed{i % 2 == 0});
    }
    ASSERT_TRUE(channel.channel->end_requested());
    auto request = channel.ends->try_pop();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->reason, viewer_stalled_reason);
    EXPECT_FALSE(request->drain_first);
}

TEST(ViewerNotifications, OneLargerThanTheByteLimitMayWaitAlone) {
    // The writer judges its size (and refuses one over the frame limit).
    TestChannel channel(1);
    ASSERT_EQ(channel.sender.try_push(out::Echo{1}), PushResult::pushed);
    channel.channel->notify(out::Closed{std::string(ViewerChannel::max_waiting_notification_bytes, 'x')});
    EXPECT_FALSE(channel.channel->end_requested());
}

TEST(ViewerNotifications, OrderIsKeptWhenANewerValueReplacesAWaitingOne) {
    TestChannel channel(1);
    channel.channel->notify(out::ControlAllowed{true});   // into the queue
    channel.channel->notify(out::ControlAllowed{false});  // waits for room in the task
    channel.channel->notify(out::Clipboard{"uno"});
    channel.channel->notify(out::SharedRoot{"Compartida"});
    channel.channel->notify(out::Clipboard{"dos"});

    const char newest = static_cast<char>('a' + 39 % 26);
    const auto taken = drain_through(channel, [newest](const proto::HostToViewer& message) {
        const auto* text = std::get_if<out::Clipboard>(&message);
        return text != nullptr && text->text[0] == newest;
    });
    ASSERT_EQ(taken.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<out::ControlAllowed>(taken[0]));
    EXPECT_TRUE(std::holds_alternative<out::ControlAllowed>(taken[1]));
    EXPECT_TRUE(std::holds_alternative<out::SharedRoot>(taken[2]));
    EXPECT_EQ(std::get<out::Clipboard>(taken[3]).text, "dos");
}

}  // namespace
}  // namespace ov::client
