// Sessions on a slow link (64 KB/s each way, 100 ms each way) while the
// viewer downloads a file, straight from the host or through the server's
// relay with the slow link between the relay and the viewer: the picture
// goes ahead of the file's data, and the file still takes its share of the
// link.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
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

// 64 KB/s of UDP payload each way, 100 ms each way.
constexpr std::uint64_t link_bytes_per_second = 64'000;
const Impairment slow_link{.delay = 100ms, .rate_bps = link_bytes_per_second * 8};

// The video the host offers: 30 frames a second of 6 KB, more than the link carries.
constexpr std::size_t frame_bytes = 6'000;

struct GiveWayCase {
    const char* name;
    Route route;
};

std::ostream& operator<<(std::ostream& out, const GiveWayCase& c) {
    return out << c.name;
}

// Relayed, the slow link is the viewer's link to the server, and the relay
// passes the session's bytes on to and from the host.
const GiveWayCase cases[] = {
    {"PictureDuringADownload", Route::direct},
    {"PictureDuringADownloadThroughTheRelay", Route::relayed},
};

// The download runs this long before the case measures, then is measured
// for `measured`.
constexpr auto settle = 10s;
constexpr auto measured = 20s;

// How long after it was taken a picture is shown, at the 95th percentile;
// the download keeps at least this share of the link's rate.
constexpr auto max_picture_age = 1500ms;
constexpr double min_download_share = 0.25;
// Fewer pictures than this over the measured span tell nothing of their age.
constexpr std::size_t min_pictures = 10;

double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

class FilesGiveWay : public ::testing::TestWithParam<GiveWayCase> {
protected:
    const std::shared_ptr<FrameArrivals> arrivals_ =
        std::make_shared<FrameArrivals>(FrameArrivals::Frames::timed_only);
};

TEST_P(FilesGiveWay, ThePictureGoesAheadOfTheDownload) {
    OV_POOR_NETWORK_TEST();
    ScratchFolder scratch;
    scratch.write("compartida/bajada.bin", patterned(20 * mib, 2));
    PoorNetwork net(slow_link, arrivals_);
    net.delegate->shared_root = (scratch / "compartida").string();
    ASSERT_NO_FATAL_FAILURE(net.hold_session(20s, GetParam().route));
    FrameFeed video(net.host, frame_bytes);
    ASSERT_TRUE(eventually([&] { return net.viewer->can_browse(); }, 20s));
    ASSERT_TRUE(net.viewer->download({"bajada.bin"}, (scratch / "descargas").string()).ok());
    ASSERT_TRUE(arrivals_->wait_for("download_progress", 20s)) << "the download did not start";
    std::this_thread::sleep_for(settle);

    const auto from = Clock::now();
    const std::uint64_t bytes_before = downloaded(*arrivals_);
    std::this_thread::sleep_for(measured);
    const auto until = Clock::now();
    const double share = static_cast<double>(downloaded(*arrivals_) - bytes_before) /
                         std::chrono::duration<double>(until - from).count() / link_bytes_per_second;

    const auto taken_at = video.taken_at();
    std::vector<Clock::duration> ages;
    for (const auto& [sequence, arrived] : arrivals_->arrived()) {
        if (arrived >= from && arrived < until) ages.push_back(arrived - taken_at.at(sequence));
    }
    std::sort(ages.begin(), ages.end());
    const std::size_t shown = ages.size();
    const Clock::duration age = shown == 0 ? Clock::duration::zero() : ages[shown * 95 / 100];
    std::ostringstream figures;
    figures << shown << " pictures shown in " << measured.count() << " s, 95 % of them at most "
            << milliseconds(age) << " ms after they were taken; the download carried " << share * 100
            << " % of the link";
    std::cout << GetParam().name << ": " << figures.str() << '\n';
    EXPECT_GE(shown, min_pictures) << figures.str();
    EXPECT_LE(age, max_picture_age) << figures.str();
    EXPECT_GE(share, min_download_share) << figures.str();
    EXPECT_TRUE(arrivals_->of_kind("closed").empty()) << "the session ended";
    EXPECT_FALSE(arrivals_->wait_for("download_finished", 0ms)) << "the download ended before the case";
}

INSTANTIATE_TEST_SUITE_P(Cases, FilesGiveWay, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<GiveWayCase>& info) { return info.param.name; });

}  // namespace
}  // namespace ov::testing
