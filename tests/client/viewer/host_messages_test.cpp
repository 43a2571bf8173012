/*
 * Hands host messages straight to HostMessages, with no engine or stream, and checks what reaches
 * the delegate and what changes in SessionFlags. handle() gives nothing while the session goes on,
 * and the reason for closing once the host sends Closed. A listing has to match a request noted in
 * AskedListings before it is reported and its file sizes go into RememberedSizes. Those two
 * classes are also tested alone, for their bounds and for which entries give way when the room
 * runs out.
 */
#include "client/viewer/host_messages.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

#include "client/viewer/process_clock.hpp"
#include "proto/messages/bounds.hpp"
#include "tests/client/viewer/recording_delegate.hpp"

namespace ov::client::viewer {
namespace {

namespace to_viewer = proto::to_viewer;

// Both delegate and flags are declared before messages, which is built from them. Tests set up
// flags directly and read the results from either one.
struct Fixture {
    RecordingDelegate delegate;
    SessionFlags flags;
    HostMessages messages{delegate, flags};
};

TEST(RoundTrip, IsTheTimeSinceTheStampInMillisecondsAndNeverNegative) {
    // The inputs are microseconds: 1,012,345 - 1,000,000 is 12,345, which is 12.345 ms.
    EXPECT_DOUBLE_EQ(round_trip_millis(1'000'000, 1'012'345), 12.345);
    EXPECT_DOUBLE_EQ(round_trip_millis(5, 5), 0.0);
    EXPECT_DOUBLE_EQ(round_trip_millis(2'000'000, 1'000'000), 0.0);  // an echo from the future
}

TEST(HostMessages, EchoesReportTheRoundTripAndAnEchoedProbeMarksAnOldHost) {
    Fixture f;
    // Taken from the process clock, so the first echo measures the short time until it is handled.
    const std::uint64_t stamp = micros_since_process_start();
    EXPECT_FALSE(f.messages.handle(to_viewer::Echo{stamp}));
    // A stamp one hour ahead, 3,600,000,000 microseconds: it is still reported, as a round trip of
    // 0.
    EXPECT_FALSE(f.messages.handle(to_viewer::Echo{stamp + 3'600'000'000ull}));
    EXPECT_FALSE(f.flags.host_needs_update.load());
    // This ping value is reserved as a probe. A host that echoes it like a plain ping gets
    // host_needs_update set, and no round trip is reported.
    EXPECT_FALSE(f.messages.handle(to_viewer::Echo{proto::to_host::Ping::file_probe}));
    EXPECT_TRUE(f.flags.host_needs_update.load());

    const auto rtts = f.delegate.of_kind("rtt");
    ASSERT_EQ(rtts.size(), 2u);  // the echoed probe is no round trip
    EXPECT_GE(rtts[0].millis, 0.0);
    // A loose upper bound, so that a slow machine does not fail the test.
    EXPECT_LT(rtts[0].millis, 10'000.0);
    EXPECT_EQ(rtts[1].millis, 0.0);
}

TEST(HostMessages, KeepsTheFirst64UsableResolutionsInOrder) {
    Fixture f;
    std::vector<proto::Resolution> sizes;
    std::vector<proto::Resolution> expected;
    for (std::uint32_t i = 1; i <= 70; ++i) {
        // Each round adds one usable size between one without width and one without height, 210
        // entries in all. The limit counts usable sizes: {10, 5} to {640, 320} are kept. Were it
        // applied to the raw list, the first 64 entries would hold just 21 usable ones.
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
    // A state counts when it agrees with the viewer's wish or gives a reason. One that does not
    // count leaves both the delegate and the wish alone. In the third case the wish is on and the
    // host says off with "sin permiso": the delegate gets that text and the wish turns off.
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
        // A new fixture for each case, so neither events nor the wish carry over.
        Fixture f;
        f.flags.audio_on.store(c.wished);
        EXPECT_FALSE(f.messages.handle(c.state));
        const auto audio = f.delegate.of_kind("audio");
        // An ASSERT, because audio[0] is read next when a report is expected.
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
    // A packet without data counts too, which makes the count below 2.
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
    // The request must be noted first, or the listing that follows would be dropped as unasked
    // for.
    f.flags.asked_listings.with([](AskedListings& asked) { asked.ask(3, "docs"); });
    EXPECT_FALSE(f.messages.handle(to_viewer::Listing{3, "docs", {}, "sin acceso"}));
    // Leaves no event: the seven messages give five, as Closed comes back as the return value
    // instead.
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
    // The recorded text is the path and the error joined by '|'.
    EXPECT_EQ(events[4].text, "docs|sin acceso");
    EXPECT_EQ(events[4].number, 3u);
}

// File i has size i, so the size found for a name also tells which entry it came from: "f2" gives
// 2.
std::vector<proto::RemoteEntry> files(const std::string& prefix, std::size_t count) {
    std::vector<proto::RemoteEntry> entries;
    for (std::size_t i = 0; i < count; ++i) entries.push_back({prefix + std::to_string(i), false, i, 0});
    return entries;
}

TEST(RememberedSizes, KeepsFileSizesByPath) {
    RememberedSizes sizes;
    // The last argument is the order in which the listing was asked for. At the root the path is
    // the bare name, while under "docs" it becomes "docs/a.txt".
    sizes.remember("", {{"a.txt", false, 5, 0}, {"docs", true, 0, 0}, {"vacio.txt", false, 0, 0}}, 0);
    sizes.remember("docs", {{"a.txt", false, 7, 0}}, 1);
    EXPECT_EQ(sizes.size_of("a.txt"), 5u);
    EXPECT_EQ(sizes.size_of("docs/a.txt"), 7u);
    EXPECT_EQ(sizes.size_of("vacio.txt"), 0u);       // listed empty, not unknown
    EXPECT_EQ(sizes.size_of("docs"), std::nullopt);  // folders have no size
    EXPECT_EQ(sizes.size_of("otros/a.txt"), std::nullopt);

    // A new listing of a folder replaces what the last one showed.
    sizes.remember("docs", {{"b.txt", false, 9, 0}}, 3);
    EXPECT_EQ(sizes.size_of("docs/a.txt"), std::nullopt);
    EXPECT_EQ(sizes.size_of("docs/b.txt"), 9u);
    // A late answer to an older request of the same folder does not.
    sizes.remember("docs", {{"a.txt", false, 7, 0}}, 2);
    EXPECT_EQ(sizes.size_of("docs/a.txt"), std::nullopt);
    EXPECT_EQ(sizes.size_of("docs/b.txt"), 9u);
}

// `count` files of names `name_bytes` long; the last is "big.bin" of 5 bytes.
std::vector<proto::RemoteEntry> long_listing(std::size_t count, std::size_t name_bytes) {
    std::vector<proto::RemoteEntry> entries;
    // Written as i + 1 < count so that a count of 0 does not wrap around; "big.bin" is added even
    // then.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        std::string name = std::to_string(i);
        // The leading number keeps the padded names distinct: "0nnn...", "1nnn..." and so on.
        name.resize(name_bytes, 'n');
        entries.push_back({std::move(name), false, 1, 0});
    }
    entries.push_back({"big.bin", false, 5, 0});
    return entries;
}

// Fills the memory with a listing at the bounds for entries, name length and path length, then
// looks at what else still fits. Besides the byte limit, it checks that the order of asking, not
// of arrival, decides which listing goes.
TEST(RememberedSizes, TheListingAskedForLastIsKeptWholeAndTheOldestGoFirst) {
    const auto largest = long_listing(proto::max_listing_entries, proto::max_name_bytes);
    const std::string deep(proto::max_path_bytes, 'p');
    struct Case {
        std::string name;
        // Listings of other folders of files with 1000-byte names: the
        // folder, the order of its request (the largest was asked for as
        // 10) and its length. One asked for before the largest but answered
        // after it is named "late".
        std::vector<std::tuple<std::string, std::uint64_t, std::size_t>> others;
        // Which of them are still kept afterwards.
        std::set<std::string> kept;
    };
    // Listings a, b and c take about 2 MB of names each; once the largest comes, a and b, asked
    // for first, are dropped and c stays. The late one brings about 4.3 MB but was asked for as 4,
    // before the largest at 10, so it is the one to go.
    const std::vector<Case> cases = {
        {"alone", {}, {}},
        {"after_others_asked_before", {{"a", 1, 2000}, {"b", 2, 2000}, {"c", 3, 2000}}, {"c"}},
        {"with_a_late_answer_to_an_older_request", {{"late", 4, 4300}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RememberedSizes sizes;
        bool largest_recorded = false;
        for (const auto& [folder, asked, count] : c.others) {
            // A "late" answer needs the largest listing in place already; otherwise the largest is
            // recorded after the loop.
            if (folder == "late" && !largest_recorded) {
                sizes.remember(deep, largest, 10);
                largest_recorded = true;
            }
            sizes.remember(folder, long_listing(count, 1000), asked);
        }
        if (!largest_recorded) sizes.remember(deep, largest, 10);
        EXPECT_EQ(sizes.size_of(deep + "/big.bin"), 5u);
        // The first entry, while "big.bin" above is the last: finding both shows that neither end
        // was cut off.
        EXPECT_EQ(sizes.size_of(deep + "/0" + std::string(proto::max_name_bytes - 1, 'n')), 1u);
        for (const auto& [folder, asked, count] : c.others) {
            // Folders that were dropped become unknown again, not size 0.
            EXPECT_EQ(sizes.size_of(folder + "/big.bin"),
                      c.kept.count(folder) ? std::optional<std::uint64_t>(5) : std::nullopt)
                << folder;
        }
        EXPECT_LE(sizes.bytes(), RememberedSizes::byte_limit);
    }
}

TEST(RememberedSizes, ANameListedTwiceIsHeldToTheSmallerSize) {
    constexpr std::uint64_t large = 100 * 1048576;
    RememberedSizes sizes;
    // Folder "a" has the smaller size first and "b" has it last, so neither keeping the first nor
    // keeping the last entry would pass both checks.
    sizes.remember("a", {{"big.bin", false, 5, 0}, {"big.bin", false, large, 0}}, 0);
    sizes.remember("b", {{"big.bin", false, large, 0}, {"big.bin", false, 5, 0}}, 1);
    EXPECT_EQ(sizes.size_of("a/big.bin"), 5u);
    EXPECT_EQ(sizes.size_of("b/big.bin"), 5u);
}

TEST(RememberedSizes, OfAListingPastTheLimitAloneTheFilesNotKeptAreHeldToNothing) {
    RememberedSizes sizes;
    sizes.remember("", files("h", 100000), 0);
    EXPECT_EQ(sizes.size_of("h1"), 1u);
    // A file left out for lack of room gives 0, not nullopt: its folder was listed, so it is not
    // treated as unknown.
    EXPECT_EQ(sizes.size_of("h99999"), 0u);
    EXPECT_LE(sizes.bytes(), RememberedSizes::byte_limit);
    // The listing is kept up to the limit: less than 1 KiB of room may be left over.
    EXPECT_GT(sizes.bytes(), RememberedSizes::byte_limit - 1024);
}

TEST(RememberedSizes, KeepsAFoldersPathOnceHoweverManyFilesItHas) {
    RememberedSizes sizes;
    const std::string path(proto::max_path_bytes, 'p');
    sizes.remember(path, files("f", 1000), 0);
    // Allows 128 bytes for each of the 1000 files, with the path counted once. Storing the path
    // with each file would add its length a thousand times.
    EXPECT_LT(sizes.bytes(), path.size() + 1000 * 128);
    EXPECT_EQ(sizes.size_of(path + "/f999"), 999u);
}

TEST(AskedListings, AListingIsTakenOnlyOnceAsTheAnswerToARequestForItsPath) {
    struct Case {
        const char* name;
        std::uint32_t req;
        std::string path;
        bool taken;
    };
    // The cases share one fixture and their order matters. The first three must be refused without
    // using up the requests they resemble, so that "the answer" and "an answer at the root" are
    // still taken. Taking an answer uses up its request, so the same one again is refused.
    const Case cases[] = {
        {"never asked", 9, "docs", false},
        {"asked for another path", 1, "otros", false},
        {"the path asked for under another request", 2, "docs", false},
        {"the answer", 1, "docs", true},
        {"the same answer again", 1, "docs", false},
        {"an answer at the root", 2, "", true},
    };
    Fixture f;
    f.flags.asked_listings.with([](AskedListings& asked) {
        asked.ask(1, "docs");
        asked.ask(2, "");
    });
    std::size_t taken = 0;
    std::set<std::string> listed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(f.messages.handle(to_viewer::Listing{c.req, c.path, files("f", 3), std::nullopt}));
        if (c.taken) {
            ++taken;
            listed.insert(c.path);
        }
        // Counts the listings reported so far, so a refused one must leave the number as it was.
        const auto listings = f.delegate.of_kind("dir_listing");
        ASSERT_EQ(listings.size(), taken);
        if (c.taken) {
            EXPECT_EQ(listings.back().number, c.req);
        }
        const std::optional<std::uint64_t> remembered = f.flags.sizes.with(
            [&](RememberedSizes& sizes) { return sizes.size_of(c.path.empty() ? "f2" : c.path + "/f2"); });
        // Sizes stay once taken: the repeated answer is refused, yet "docs/f2" still gives 2.
        // Before "docs" is taken, its files are unknown.
        EXPECT_EQ(remembered, listed.count(c.path) ? std::optional<std::uint64_t>(2) : std::nullopt);
    }
}

TEST(AskedListings, ForgetsTheOldestPastItsBound) {
    AskedListings asked;
    // The loop includes max_asked itself, so it asks one more than the bound and request 0 falls
    // out.
    for (std::uint32_t req = 0; req <= AskedListings::max_asked; ++req) asked.ask(req, "docs");
    EXPECT_EQ(asked.answer(0, "docs"), std::nullopt);
    // The newest request is answered before request 1, the oldest one left: answers need not come
    // in the order of asking.
    EXPECT_EQ(asked.answer(AskedListings::max_asked, "docs"), AskedListings::max_asked);
    EXPECT_EQ(asked.answer(1, "docs"), 1u);
}

}  // namespace
}  // namespace ov::client::viewer
