// Sessions on slow links (64 to 256 KB/s, 20 ms round trip) that carry a
// message far larger than a second of the link, or bulk data beside video,
// straight to the host or through the server's relay: the session lives, no
// transfer fails, what was sent arrives whole, and the bottleneck's queue
// drops next to none of the datagrams sent towards the viewer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "proto/messages/bounds.hpp"
#include "tests/client/files/scratch_folder.hpp"
#include "tests/client/network/poor_network.hpp"
#include "tests/client/network/slow_scripted_host.hpp"
#include "tests/client/network/synthetic_video.hpp"
#include "tests/client/network/viewer_received.hpp"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;
using client::RecordingDelegate;
using Clock = std::chrono::steady_clock;

// The largest clipboard text a session carries.
constexpr std::size_t text_bytes = 1'000'000;
// The share of the host's datagrams the bottleneck may drop.
constexpr double max_dropped_percent = 5.0;

enum class Work {
    text_up,                 // the viewer's clipboard to the host
    text_down,               // the host's clipboard to the viewer
    download,                // 20 MiB from the host's shared folder
    upload_during_download,  // 2 MiB to the host while 20 MiB come down
    listing,                 // the largest listing a host may send
};

struct SlowLinkCase {
    const char* name;
    Work work;
    std::uint64_t rate_bps;
    bool video = false;
    std::size_t queue_bytes = 256 * kib;
    // How long the case watches a session whose work cannot finish sooner.
    std::chrono::seconds watch = 60s;
    // Relayed, the slow link is the viewer's link to the server, and the
    // relay passes the session's bytes on to and from the host.
    Route route = Route::direct;
};

std::ostream& operator<<(std::ostream& out, const SlowLinkCase& c) {
    return out << c.name;
}

const SlowLinkCase cases[] = {
    {"TextUpOnAStillScreenAt64KBps", Work::text_up, 64 * kb_per_s},
    {"TextDownOnAStillScreenAt64KBps", Work::text_down, 64 * kb_per_s},
    {"TextUpWithVideoAt64KBps", Work::text_up, 64 * kb_per_s, true},
    {"TextDownWithVideoAt64KBps", Work::text_down, 64 * kb_per_s, true},
    {"VideoAndADownloadAt64KBps", Work::download, 64 * kb_per_s, true},
    // 16 s of queue: the round trip grows to match.
    {"VideoAndADownloadThroughA1MiBQueueAt64KBps", Work::download, 64 * kb_per_s, true, 1 * mib, 75s},
    // The host's acknowledgements of the upload wait behind the download.
    {"AnUploadDuringADownloadAt128KBps", Work::upload_during_download, 128 * kb_per_s, false, 256 * kib, 75s},
    {"AListingOf5000NamesOf1024BytesAt256KBps", Work::listing, 256 * kb_per_s},
    // The host hears the text arrive through the relay, byte by byte.
    {.name = "TextUpOnAStillScreenThroughTheRelayAt64KBps",
     .work = Work::text_up,
     .rate_bps = 64 * kb_per_s,
     .route = Route::relayed},
    {.name = "TextUpWithVideoThroughTheRelayAt64KBps",
     .work = Work::text_up,
     .rate_bps = 64 * kb_per_s,
     .video = true,
     .route = Route::relayed},
    // The relay takes the host's stream only as fast as the link does, and
    // the host sees its credit move while the relay passes it on.
    {.name = "VideoAndADownloadThroughTheRelayAt64KBps",
     .work = Work::download,
     .rate_bps = 64 * kb_per_s,
     .video = true,
     .route = Route::relayed},
    // Both directions of the relay busy at once.
    {.name = "AnUploadDuringADownloadThroughTheRelayAt128KBps",
     .work = Work::upload_during_download,
     .rate_bps = 128 * kb_per_s,
     .watch = 75s,
     .route = Route::relayed},
};

// What ended or failed so far: the viewer's close, the host's disconnect
// (with an engine host), a transfer's failure; empty while everything lives.
std::vector<std::string> ends(const RecordingDelegate& viewer, const SessionDelegate* host) {
    std::vector<std::string> seen;
    for (const auto& closed : viewer.of_kind("closed")) seen.push_back("viewer closed: " + closed.text);
    for (const char* kind : {"files_finished", "download_finished"}) {
        for (const auto& finished : viewer.of_kind(kind)) {
            if (finished.error) seen.push_back(std::string(kind) + ": " + *finished.error);
        }
    }
    if (host != nullptr) {
        for (const auto& line : host->lines()) {
            if (line.starts_with("disconnected")) seen.push_back("host " + line);
        }
    }
    return seen;
}

class SlowLink : public ::testing::TestWithParam<SlowLinkCase> {
protected:
    // 10 ms each way, the case's rate and queue.
    Impairment link() const {
        return {.delay = 10ms, .rate_bps = GetParam().rate_bps, .queue_bytes = GetParam().queue_bytes};
    }

    // Watches the session until `done` holds or `limit` passes, and expects
    // that nothing ended or failed meanwhile; true when `done` came.
    bool lives_until(const std::function<bool()>& done, Clock::duration limit,
                     const RecordingDelegate& viewer, const SessionDelegate* host = nullptr) {
        const auto deadline = Clock::now() + limit;
        bool finished = done();
        while (!finished && ends(viewer, host).empty() && Clock::now() < deadline) {
            std::this_thread::sleep_for(100ms);
            finished = done();
        }
        const auto seen = ends(viewer, host);
        EXPECT_TRUE(seen.empty()) << seen.front() << ", " << seconds_since_start() << " s into the case";
        return finished && seen.empty();
    }

    double seconds_since_start() const {
        return std::chrono::duration<double>(Clock::now() - start_).count();
    }

    // A sender that fits the link (the host, or the relay passing its bytes
    // on) loses next to nothing at the bottleneck's full queue, whatever the
    // other direction carries.
    void expect_the_sender_fits_the_link(const ImpairmentRelay& path) const {
        const auto down = path.down_counts();
        const double share = down.offered == 0 ? 0
                                               : 100.0 * static_cast<double>(down.overflowed) /
                                                     static_cast<double>(down.offered);
        EXPECT_LT(share, max_dropped_percent)
            << down.overflowed << " of the " << down.offered
            << " datagrams towards the viewer were dropped at the bottleneck, " << seconds_since_start()
            << " s into the case";
    }

    void text_crosses(PoorNetwork& net, bool upwards);
    void download_goes_on(PoorNetwork& net, ScratchFolder& scratch);
    void upload_during_download(PoorNetwork& net, ScratchFolder& scratch);
    void listing_arrives();

    const Clock::time_point start_ = Clock::now();
};

void SlowLink::text_crosses(PoorNetwork& net, bool upwards) {
    const std::string text = patterned_text(text_bytes, 3);
    std::optional<std::string> arrived;
    const auto received = [&] {
        if (upwards) {
            const auto line = net.delegate->wait_for("clipboard ", 0ms);
            if (line) arrived = line->substr(std::string_view("clipboard ").size());
        } else if (const auto event = net.viewer_delegate->wait_for("clipboard", 0ms)) {
            arrived = event->text;
        }
        return arrived.has_value();
    };
    if (upwards) {
        net.viewer->send_clipboard(text);
    } else {
        net.host.send_clipboard(text);
    }
    EXPECT_TRUE(lives_until(received, GetParam().watch, *net.viewer_delegate, net.delegate.get()))
        << "the text did not arrive";
    if (arrived) {
        EXPECT_TRUE(*arrived == text) << "the text arrived changed";
    }
}

void SlowLink::download_goes_on(PoorNetwork& net, ScratchFolder& scratch) {
    const std::string file = patterned(20 * mib, 2);
    scratch.write("compartida/bajada.bin", file);
    ASSERT_TRUE(net.viewer->download({"bajada.bin"}, (scratch / "descargas").string()).ok());
    const auto finished = [&] { return net.viewer_delegate->wait_for("download_finished", 0ms).has_value(); };
    // The download goes on arriving to the end, not only at first.
    if (!lives_until(finished, GetParam().watch - 20s, *net.viewer_delegate, net.delegate.get())) {
        if (HasFailure()) return;
        const std::uint64_t before = downloaded(*net.viewer_delegate);
        if (!lives_until(finished, 20s, *net.viewer_delegate, net.delegate.get())) {
            EXPECT_GT(downloaded(*net.viewer_delegate), before)
                << "the download stopped at " << before << " bytes";
            return;
        }
    }
    EXPECT_TRUE(scratch.read("descargas/bajada.bin") == file) << "the downloaded file differs";
}

void SlowLink::upload_during_download(PoorNetwork& net, ScratchFolder& scratch) {
    scratch.write("compartida/bajada.bin", patterned(20 * mib, 2));
    const std::string upload = patterned(2 * mib, 1);
    const auto upload_path = scratch.write("salida/subida.bin", upload);
    ASSERT_TRUE(net.viewer->download({"bajada.bin"}, (scratch / "descargas").string()).ok());
    ASSERT_TRUE(net.viewer_delegate->wait_for("download_progress", 20s)) << "the download did not start";
    ASSERT_TRUE(net.viewer->send_files({upload_path.string()}).ok());
    const auto uploaded = [&] { return net.viewer_delegate->wait_for("files_finished", 0ms).has_value(); };
    const std::uint64_t before = downloaded(*net.viewer_delegate);
    EXPECT_TRUE(lives_until(uploaded, GetParam().watch, *net.viewer_delegate, net.delegate.get()))
        << "the upload did not finish";
    EXPECT_TRUE(scratch.read("recibidos/subida.bin") == upload) << "the uploaded file differs";
    EXPECT_GT(downloaded(*net.viewer_delegate), before) << "the download stood still during the upload";
}

void SlowLink::listing_arrives() {
    SlowScriptedHost net(link());
    ASSERT_NO_FATAL_FAILURE(net.hold_session());
    EchoingPings echoes(*net.host);
    ASSERT_TRUE(echoes.send(proto::to_viewer::SharedRoot{"compartida"}));
    ASSERT_TRUE(eventually([&] { return net.viewer->can_browse(); }, 20s));

    const std::uint32_t request = net.viewer->browse("");
    const auto asked = net.host->wait_received(
        [](const proto::ViewerToHost& message) {
            return std::holds_alternative<proto::to_host::Browse>(message);
        },
        1, 20s);
    ASSERT_TRUE(asked) << "the viewer's request did not arrive";
    const auto& browse = std::get<proto::to_host::Browse>(asked->front());
    proto::to_viewer::Listing listing{request, browse.path, {}, std::nullopt};
    for (std::size_t i = 0; i < proto::max_listing_entries; ++i) {
        std::string name = std::to_string(i) + "-";
        name.resize(proto::max_name_bytes, static_cast<char>('a' + i % 26));
        listing.entries.push_back({.name = std::move(name), .dir = false, .size = i, .modified = 0});
    }
    ASSERT_TRUE(echoes.send(listing));

    const auto arrived = [&] { return net.delegate->wait_for("dir_listing", 0ms).has_value(); };
    EXPECT_TRUE(lives_until(arrived, GetParam().watch, *net.delegate)) << "the listing did not arrive";
    if (const auto shown = net.delegate->wait_for("dir_listing", 0ms)) {
        EXPECT_EQ(shown->error, std::nullopt);
        EXPECT_TRUE(shown->entries == listing.entries) << "the listing arrived changed";
    }
    expect_the_sender_fits_the_link(net.direct_path);
}

TEST_P(SlowLink, TheSessionLivesAndWhatWasSentArrives) {
    OV_POOR_NETWORK_TEST();
    const SlowLinkCase& c = GetParam();
    if (c.work == Work::listing) return listing_arrives();

    ScratchFolder scratch;
    std::filesystem::create_directories(scratch / "recibidos");
    PoorNetwork net(link());
    net.delegate->files_folder = (scratch / "recibidos").string();
    net.delegate->shared_root = (scratch / "compartida").string();
    ASSERT_NO_FATAL_FAILURE(net.hold_session(20s, c.route));
    std::optional<FrameFeed> video;
    if (c.video) video.emplace(net.host, lowest_rate_frame_bytes);
    if (c.work == Work::download || c.work == Work::upload_during_download) {
        ASSERT_TRUE(eventually([&] { return net.viewer->can_browse(); }, 20s));
    }

    switch (c.work) {
        case Work::text_up:
        case Work::text_down:
            text_crosses(net, c.work == Work::text_up);
            break;
        case Work::download:
            download_goes_on(net, scratch);
            break;
        case Work::upload_during_download:
            upload_during_download(net, scratch);
            break;
        case Work::listing:
            break;
    }
    expect_the_sender_fits_the_link(net.path_of(c.route));
}

INSTANTIATE_TEST_SUITE_P(Cases, SlowLink, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<SlowLinkCase>& info) { return info.param.name; });

}  // namespace
}  // namespace ov::testing
