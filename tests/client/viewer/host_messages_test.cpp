#include "client/viewer/host_messages.hpp"

#include <gtest/gtest.h>

#include "client/viewer/process_clock.hpp"
#include "tests/client/viewer/recording_delegate.hpp"

namespace ov::client::viewer {
namespace {

namespace to_viewer = proto::to_viewer;

struct Fixture {
    RecordingDelegate delegate;
    SessionFlags flags;
    HostMessages messages{delegate, flags};
};

TEST(RoundTrip, IsTheTimeSinceTheStampInMillisecondsAndNeverNegative) {
    EXPECT_DOUBLE_EQ(round_trip_millis(1'000'000, 1'012'345), 12.345);
    EXPECT_DOUBLE_EQ(round_trip_millis(5, 5), 0.0);
    EXPECT_DOUBLE_EQ(round_trip_millis(2'000'000, 1'000'000), 0.0);  // an echo from the future
}

TEST(HostMessages, EchoesReportTheRoundTripAndAnEchoedProbeMarksAnOldHost) {
    Fixture f;
    const std::uint64_t stamp = micros_since_process_start();
    EXPECT_FALSE(f.messages.handle(to_viewer::Echo{stamp}));
    EXPECT_FALSE(f.messages.handle(to_viewer::Echo{stamp + 3'600'000'000ull}));
    EXPECT_FALSE(f.flags.host_needs_update.load());
    EXPECT_FALSE(f.messages.handle(to_viewer::Echo{proto::to_host::Ping::file_probe}));
    EXPECT_TRUE(f.flags.host_needs_update.load());

    const auto rtts = f.delegate.of_kind("rtt");
    ASSERT_EQ(rtts.size(), 2u);  // the echoed probe is no round trip
    EXPECT_GE(rtts[0].millis, 0.0);
    EXPECT_LT(rtts[0].millis, 10'000.0);
    EXPECT_EQ(rtts[1].millis, 0.0);
}

TEST(HostMessages, KeepsTheFirst64UsableResolutionsInOrder) {
    Fixture f;
    std::vector<proto::Resolution> sizes;
    std::vector<proto::Resolution> expected;
    for (std::uint32_t i = 1; i <= 70; ++i) {
        sizes.push_back({0, i});
        sizes.push_back({i * 10, i * 5});
        sizes.push_back({i, 0});
        if (expected.size() < 64) expected.push_back({i * 10, i * 5});
    }
    EXPECT_TRUE(f.flags.resolutions.get().empty());
    EXPECT_FALSE(f.messages.handle(to_viewer::Resolutions{7, sizes}));
    EXPECT_EQ(f.flags.resolutions.get(), expected);
    EXPECT_FALSE(f.messages.handle(to_viewer::Resolutions{7, {{0, 0}}}));
    EXPECT_TRUE(f.flags.resolutions.get().empty());  // a new announcement replaces the old
}

TEST(HostMessages, AudioStatesFollowTheViewersWish) {
    struct Case {
        const char* name;
        bool wished;
        to_viewer::AudioState state;
        bool reported;
        bool wished_after;
    };
    const Case cases[] = {
        {"a stale off is ignored", true, {false, std::nullopt}, false, true},
        {"a stale on is ignored", false, {true, std::nullopt}, false, false},
        {"an off with a reason always counts", true, {false, "sin permiso"}, true, false},
        {"an on that was wished is reported", true, {true, std::nullopt}, true, true},
        {"an off that was wished is reported", false, {false, std::nullopt}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.flags.audio_on.store(c.wished);
        EXPECT_FALSE(f.messages.handle(c.state));
        const auto audio = f.delegate.of_kind("audio");
        ASSERT_EQ(audio.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_EQ(audio[0].flag, c.state.on);
            EXPECT_EQ(audio[0].text, c.state.message.value_or(""));
        }
        EXPECT_EQ(f.flags.audio_on.load(), c.wished_after);
    }
}

TEST(HostMessages, AnnouncementsSetTheFlagsTheQueriesRead) {
    Fixture f;
    EXPECT_FALSE(f.messages.handle(to_viewer::SharedRoot{"Inicio"}));
    EXPECT_FALSE(f.messages.handle(to_viewer::ResolutionAllowed{}));
    EXPECT_FALSE(f.messages.handle(to_viewer::AudioAllowed{}));
    EXPECT_FALSE(f.messages.handle(to_viewer::AudioPacket{1, {1, 2, 3}}));  // no playback: counted, dropped
    EXPECT_FALSE(f.messages.handle(to_viewer::AudioPacket{2, {}}));
    EXPECT_EQ(f.flags.share_root.get(), "Inicio");
    EXPECT_TRUE(f.flags.can_set_resolution.load());
    EXPECT_TRUE(f.flags.audio_allowed.load());
    EXPECT_EQ(f.flags.audio_packets.load(), 2u);
}

TEST(HostMessages, HandsTheHostsEventsToTheDelegateInOrder) {
    Fixture f;
    proto::VideoFrame frame;
    frame.sequence = 9;
    frame.data = {0, 0, 0, 1, 0x65};
    EXPECT_FALSE(f.messages.handle(to_viewer::Displays{{{1, "Principal", 1920, 1080}}, 1}));
    EXPECT_FALSE(f.messages.handle(to_viewer::Frame{frame}));
    EXPECT_FALSE(f.messages.handle(to_viewer::ControlAllowed{true}));
    EXPECT_FALSE(f.messages.handle(to_viewer::Clipboard{"hola"}));
    EXPECT_FALSE(f.messages.handle(to_viewer::Listing{3, "docs", {}, "sin acceso"}));
    EXPECT_FALSE(f.messages.handle(to_viewer::HostKey{}));
    EXPECT_EQ(f.messages.handle(to_viewer::Closed{"otra persona se ha conectado"}),
              std::optional<std::string>("otra persona se ha conectado"));

    const auto events = f.delegate.events();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].kind, "displays");
    EXPECT_EQ(events[0].displays.at(0).name, "Principal");
    EXPECT_EQ(events[1].kind, "frame");
    EXPECT_EQ(events[1].frame, frame);
    EXPECT_EQ(events[2].kind, "control_allowed");
    EXPECT_TRUE(events[2].flag);
    EXPECT_EQ(events[3].text, "hola");
    EXPECT_EQ(events[4].kind, "dir_listing");
    EXPECT_EQ(events[4].text, "docs|sin acceso");
    EXPECT_EQ(events[4].number, 3u);
}

std::vector<proto::RemoteEntry> files(const std::string& prefix, std::size_t count) {
    std::vector<proto::RemoteEntry> entries;
    for (std::size_t i = 0; i < count; ++i) entries.push_back({prefix + std::to_string(i), false, i, 0});
    return entries;
}

TEST(RememberSizes, KeysFilesByPathAndStartsAfreshPastTheLimit) {
    std::map<std::string, std::uint64_t> sizes;
    remember_sizes(sizes, "", {{"a.txt", false, 5, 0}, {"docs", true, 0, 0}});
    remember_sizes(sizes, "docs", {{"a.txt", false, 7, 0}});
    EXPECT_EQ(sizes, (std::map<std::string, std::uint64_t>{{"a.txt", 5}, {"docs/a.txt", 7}}));

    sizes.clear();
    remember_sizes(sizes, "one", files("f", 15000));
    remember_sizes(sizes, "two", files("g", 15000));
    EXPECT_EQ(sizes.size(), 15000u);
    EXPECT_EQ(sizes.count("two/g0"), 1u);
    EXPECT_EQ(sizes.count("one/f0"), 0u);

    // One listing alone is recorded whole, however long.
    sizes.clear();
    remember_sizes(sizes, "", files("h", 20001));
    EXPECT_EQ(sizes.size(), 20001u);
}

}  // namespace
}  // namespace ov::client::viewer
