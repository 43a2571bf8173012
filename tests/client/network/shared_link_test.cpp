// Sessions on a link that changes under them: another program's bulk
// transfer fills the home router's deep queue in one direction, or the
// path's round trip grows for good. The host's video keeps at least half
// its frames, a download keeps a fair share of the link, and after the
// round trip grows the download is soon back near the link's rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/client/files/scratch_folder.hpp"
#include "tests/client/network/poor_network.hpp"
#include "tests/client/network/synthetic_video.hpp"
#include "tests/client/network/viewer_received.hpp"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the session carries, and which of it the case measures.
enum class Work {
    video,                  // the host's video alone
    download_beside_video,  // a download from the host beside its video
    download,               // a download alone
};

enum class Change {
    others_download,   // another program's bulk transfer to the viewer's side
    others_upload,     // and from it, so the viewer's acknowledgements wait behind it
    round_trip_grows,  // the one-way delay becomes `grown_delay`, both ways
};

struct SharedLinkCase {
    const char* name;
    Change change;
    Impairment link;
    Work work;
};

std::ostream& operator<<(std::ostream& out, const SharedLinkCase& c) {
    return out << c.name;
}

// A home link: 10 Mbit/s each way behind a router that queues 500 ms of it.
const Impairment home_link{.delay = 20ms, .rate_bps = 10'000'000, .queue_bytes = 625'000};
// 1 MB/s each way, 20 ms round trip.
const Impairment one_mb_link{.delay = 10ms, .rate_bps = 1000 * kb_per_s};
constexpr auto grown_delay = 300ms;

const SharedLinkCase cases[] = {
    {"VideoBesideAnotherProgramsDownload", Change::others_download, home_link, Work::video},
    {"ADownloadBesideVideoAndAnotherProgramsDownload", Change::others_download, home_link,
     Work::download_beside_video},
    {"VideoBesideAnotherProgramsUpload", Change::others_upload, home_link, Work::video},
    {"ADownloadBesideVideoAndAnotherProgramsUpload", Change::others_upload, home_link,
     Work::download_beside_video},
    {"ADownloadAfterTheRoundTripGrowsFrom20To600Ms", Change::round_trip_grows, one_mb_link, Work::download},
};

// The video the host offers: 30 frames a second of 6 KB.
constexpr std::size_t frame_bytes = 6'000;
// How long the session runs as it is before the link changes.
constexpr auto before_change = 5s;
// How long the other program's transfer lasts; frames and download are
// measured over its last part, once the other transfer holds its queue.
constexpr auto other_transfer = 20s;
constexpr auto frames_from = 5s;
constexpr auto download_from = 10s;
// After the round trip grows, the download's rate is taken over the last
// `rate_span` of `recovery`.
constexpr auto recovery = 20s;
constexpr auto rate_span = 5s;

// The least the session keeps: of the frames offered beside the other
// transfer; of the link's rate for a download beside it (two flows' fair
// share is half, and the video takes some of ours); of the link's rate for
// a download once the round trip has grown.
constexpr double min_frames_kept = 0.5;
constexpr double min_download_share = 0.25;
constexpr double min_recovered_share = 0.5;

// The bytes of the download arrived by a time.
struct DownloadLook {
    Clock::time_point at;
    std::uint64_t bytes;
};
// The bytes a second the download carried between two looks.
double bytes_per_second(const DownloadLook& from, const DownloadLook& to) {
    return static_cast<double>(to.bytes - from.bytes) /
           std::chrono::duration<double>(to.at - from.at).count();
}

class SharedLink : public ::testing::TestWithParam<SharedLinkCase> {
protected:
    DownloadLook look() const { return {Clock::now(), downloaded(*arrivals_)}; }

    double link_bytes_per_second() const { return static_cast<double>(GetParam().link.rate_bps) / 8; }

    void others_transfer(PoorNetwork& net, const FrameFeed& video);
    void round_trip_grows(PoorNetwork& net);

    const std::shared_ptr<FrameArrivals> arrivals_ = std::make_shared<FrameArrivals>();
};

void SharedLink::others_transfer(PoorNetwork& net, const FrameFeed& video) {
    const SharedLinkCase& c = GetParam();
    Impairment loaded = c.link;
    loaded.competing_flows = 1;
    const auto on = Clock::now();
    if (c.change == Change::others_download) {
        net.direct_path.set_down(loaded);
    } else {
        net.direct_path.set_up(loaded);
    }

    std::this_thread::sleep_until(on + frames_from);
    const std::uint64_t offered_before = video.offered();
    const auto frames_start = Clock::now();
    std::this_thread::sleep_until(on + download_from);
    const DownloadLook download_start = look();
    std::this_thread::sleep_until(on + other_transfer);
    const DownloadLook download_end = look();
    const std::uint64_t offered = video.offered() - offered_before;
    const auto frames_end = Clock::now();
    net.direct_path.set_both(c.link);

    const auto taken_at = video.taken_at();
    std::vector<Clock::duration> ages;
    for (const auto& [sequence, arrived] : arrivals_->arrived()) {
        if (arrived < frames_start || arrived >= frames_end) continue;
        ages.push_back(arrived - taken_at.at(sequence));
    }
    std::sort(ages.begin(), ages.end());
    const double kept = offered == 0 ? 0 : static_cast<double>(ages.size()) / static_cast<double>(offered);
    const double median_age_ms =
        ages.empty() ? 0 : std::chrono::duration<double, std::milli>(ages[ages.size() / 2]).count();
    const double download_kb_per_s = bytes_per_second(download_start, download_end) / 1000;
    const auto other =
        net.direct_path.down_counts().competing_sent + net.direct_path.up_counts().competing_sent;
    std::ostringstream figures;
    figures << ages.size() << " of the " << offered << " frames offered arrived ("
            << static_cast<double>(ages.size()) /
                   std::chrono::duration<double>(frames_end - frames_start).count()
            << " a second), at a median age of " << median_age_ms << " ms; the download carried "
            << download_kb_per_s << " KB/s; the other program sent " << other << " packets";

    if (c.work == Work::video) {
        EXPECT_GE(kept, min_frames_kept) << figures.str();
    } else {
        EXPECT_GE(download_kb_per_s * 1000, min_download_share * link_bytes_per_second()) << figures.str();
    }
}

void SharedLink::round_trip_grows(PoorNetwork& net) {
    Impairment grown = GetParam().link;
    grown.delay = grown_delay;
    const auto grew = Clock::now();
    net.set_link(grown);

    std::this_thread::sleep_until(grew + recovery - 2 * rate_span);
    const DownloadLook earlier = look();
    std::this_thread::sleep_until(grew + recovery - rate_span);
    const DownloadLook span_start = look();
    std::this_thread::sleep_until(grew + recovery);
    const double rate = bytes_per_second(span_start, look());
    EXPECT_GE(rate, min_recovered_share * link_bytes_per_second())
        << "the download carried " << rate / 1000 << " KB/s in the " << rate_span.count() << " s up to "
        << recovery.count() << " s after the round trip grew, "
        << bytes_per_second(earlier, span_start) / 1000 << " KB/s in the " << rate_span.count()
        << " s before";
}

TEST_P(SharedLink, TheSessionKeepsItsShareOfTheLink) {
    OV_POOR_NETWORK_TEST();
    const SharedLinkCase& c = GetParam();
    ScratchFolder scratch;
    scratch.write("compartida/bajada.bin", patterned(64 * mib, 2));
    PoorNetwork net(c.link, arrivals_);
    net.delegate->shared_root = (scratch / "compartida").string();
    ASSERT_NO_FATAL_FAILURE(net.hold_session(20s));
    std::optional<FrameFeed> video;
    if (c.work != Work::download) video.emplace(net.host, frame_bytes);
    if (c.work != Work::video) {
        ASSERT_TRUE(eventually([&] { return net.viewer->can_browse(); }, 20s));
        ASSERT_TRUE(net.viewer->download({"bajada.bin"}, (scratch / "descargas").string()).ok());
        ASSERT_TRUE(arrivals_->wait_for("download_progress", 20s)) << "the download did not start";
    }
    std::this_thread::sleep_for(before_change);

    if (c.change == Change::round_trip_grows) {
        round_trip_grows(net);
    } else {
        others_transfer(net, *video);
    }
    EXPECT_TRUE(arrivals_->of_kind("closed").empty()) << "the session ended";
    EXPECT_FALSE(arrivals_->wait_for("download_finished", 0ms)) << "the download ended before the case";
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedLink, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<SharedLinkCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace ov::testing
