// What a host sends beyond what this viewer asked for, or past the bounds
// of its kind, reaches nothing and leaves the viewer's memory as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "proto/messages/bounds.hpp"
#include "tests/client/viewer/recording_delegate.hpp"
#include "tests/client/viewer/session_harness.hpp"
#include "tests/support/heap_in_use.hpp"

namespace ov::client::viewer {
namespace {

namespace to_viewer = proto::to_viewer;
using testing_session::SessionHarness;

std::vector<proto::RemoteEntry> long_names(std::size_t count, std::size_t name_bytes) {
    std::vector<proto::RemoteEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = std::to_string(i);
        name.resize(name_bytes, 'n');
        entries.push_back({std::move(name), false, i, 0});
    }
    return entries;
}

std::vector<proto::DisplayInfo> many_displays(std::size_t count) {
    std::vector<proto::DisplayInfo> displays;
    for (std::size_t i = 0; i < count; ++i)
        displays.push_back({static_cast<std::uint32_t>(i), "Pantalla", 1920, 1080});
    return displays;
}

// Runs a session in which the host sends `messages`, then closes it; gives
// how far the heap in use grew while the session's state is still kept.
template <class Send>
std::ptrdiff_t heap_growth_over_session(SessionHarness& h, Send send) {
    const std::size_t before = ov::testing::heap_in_use();
    h.start();
    send(h);
    h.host_writes(to_viewer::Closed{"adiós"});
    const auto end = h.end();
    EXPECT_TRUE(end && end->ok());
    // The host's end of the stream goes, with the frames it buffered.
    h.host_send.reset();
    h.host_recv.reset();
    const auto grown =
        static_cast<std::ptrdiff_t>(ov::testing::heap_in_use()) - static_cast<std::ptrdiff_t>(before);
    ::testing::Test::RecordProperty("kept_kib", std::to_string(grown / 1024));
    return grown;
}

// Room for what the session's own run leaves behind (the runtime's buffers).
constexpr std::ptrdiff_t session_slack = 256 * 1024;

TEST(HostBounds, ListingsNeverAskedForReachNothingAndKeepNothing) {
    SessionHarness h;
    const auto grown = heap_growth_over_session(h, [](SessionHarness& s) {
        // A path of 1 MiB, past the bound: refused as it is decoded.
        s.host_writes(to_viewer::Listing{1, std::string(1 << 20, 'p'), long_names(100, 8), std::nullopt});
        // Within every bound, but no answer to anything.
        s.host_writes(to_viewer::Listing{2, std::string(proto::max_path_bytes, 'p'),
                                         long_names(1000, proto::max_name_bytes), std::nullopt});
    });
    EXPECT_TRUE(h.delegate->of_kind("dir_listing").empty());
    EXPECT_EQ(h.flags->sizes.with([](RememberedSizes& sizes) { return sizes.bytes(); }), 0u);
    EXPECT_LT(grown, session_slack) << "kept " << grown / 1024 << " KiB";
}

TEST(HostBounds, AnAnswerWithALongPathKeepsAboutWhatItBrought) {
    SessionHarness h;
    const std::string path(proto::max_path_bytes, 'p');
    h.flags->asked_listings.with([&](AskedListings& asked) { asked.ask(7, path); });
    to_viewer::Listing answer{7, path, long_names(1000, proto::max_name_bytes), std::nullopt};
    const auto wire = static_cast<std::ptrdiff_t>(proto::encode(proto::HostToViewer(answer)).size());
    const auto grown =
        heap_growth_over_session(h, [&](SessionHarness& s) { s.host_writes(std::move(answer)); });
    ASSERT_EQ(h.delegate->of_kind("dir_listing").size(), 1u);
    EXPECT_EQ(h.flags->sizes.with([&](RememberedSizes& sizes) {
        return sizes.size_of(path + "/999" + std::string(proto::max_name_bytes - 3, 'n'));
    }),
              999u);
    // The sizes of its files, each name once and the path once, and what
    // the recording delegate copied of the listing.
    EXPECT_LT(grown, 3 * wire + session_slack)
        << "kept " << grown / 1024 << " KiB of a " << wire / 1024 << " KiB listing";
}

TEST(HostBounds, DisplayListsPastTheirBoundReachNothingAndTheSessionGoesOn) {
    SessionHarness h;
    h.start();
    for (int i = 0; i < 200; ++i) h.host_writes(to_viewer::Displays{many_displays(20000), 0});
    h.host_writes(to_viewer::Displays{many_displays(proto::max_displays), 3});
    h.host_writes(to_viewer::Closed{"adiós"});
    const auto end = h.end();
    ASSERT_TRUE(end && end->ok());
    EXPECT_EQ((*end)->reason, "adiós");
    const auto displays = h.delegate->of_kind("displays");
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(displays[0].displays.size(), proto::max_displays);
}

}  // namespace
}  // namespace ov::client::viewer
