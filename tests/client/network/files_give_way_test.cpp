// Sessions on a slow link (64 KB/s each way, 100 ms each way) while the
// viewer downloads a file from the host or uploads one to it, straight or
// through the server's relay with the slow link between the relay and the
// viewer: the picture goes ahead of the file's data, the person's input
// ahead of an upload's, and the file still moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "proto/messages/debug.hpp"
#include "tests/client/files/scratch_folder.hpp"
#include "tests/client/network/person_at_work.hpp"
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
// The file that moves: more than the case's time carries.
constexpr std::size_t file_bytes = 20 * mib;

enum class Transfer { download, upload };
// What has to go ahead of the file's data.
enum class Ahead {
    picture,  // the host's picture, with nobody at the viewer
    // The input of a person at work (`PersonAtWork`) on a screen that stays
    // still: only the file's data is there to hold it up.
    input,
};

struct GiveWayCase {
    const char* name;
    Route route;
    Transfer transfer;
    Ahead ahead;
};

std::ostream& operator<<(std::ostream& out, const GiveWayCase& c) {
    return out << c.name;
}

// Relayed, the slow link is the viewer's link to the server, and the relay
// passes the session's bytes on to and from the host.
const GiveWayCase cases[] = {
    {"PictureDuringADownload", Route::direct, Transfer::download, Ahead::picture},
    {"PictureDuringADownloadThroughTheRelay", Route::relayed, Transfer::download, Ahead::picture},
    {"PictureDuringAnUploadThroughTheRelay", Route::relayed, Transfer::upload, Ahead::picture},
    {"InputDuringAnUpload", Route::direct, Transfer::upload, Ahead::input},
};

// The transfer runs this long before the case measures, then is measured
// for `measured`; input still on its way then has `stragglers` to arrive.
constexpr auto settle = 10s;
constexpr auto measured = 20s;
constexpr auto stragglers = 3s;

// How long after it was taken a picture is shown, and after it was given to
// the viewer an input event reaches the host, at the 95th percentile.
constexpr auto max_picture_age = 1500ms;
constexpr auto max_input_delay = 500ms;
// Fewer pictures than this over the measured span tell nothing of their age.
constexpr std::size_t min_pictures = 10;
// The file keeps at least this share of the link's rate; beside a person at
// work, whose input it leaves the link to, at least this share.
constexpr double min_file_share = 0.25;
constexpr double min_file_share_beside_input = 0.125;

double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The 95th percentile of `durations`, a missing one counted as the longest.
Clock::duration percentile_95(const std::vector<std::optional<Clock::duration>>& durations) {
    std::vector<Clock::duration> sorted;
    for (const auto& d : durations) sorted.push_back(d.value_or(Clock::duration::max()));
    if (sorted.empty()) return Clock::duration::zero();
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() * 95 / 100];
}

// The input events the host passed on, and when; safe to keep while the
// host still runs.
class HostInput {
public:
    explicit HostInput(SessionDelegate& host) {
        host.set_when_input([log = log_](const proto::InputEvent& event) {
            std::lock_guard lock(log->mutex);
            log->arrived.push_back({proto::debug_string(event), Clock::now()});
        });
    }
    std::vector<PersonAtWork::Sent> arrived() const {
        std::lock_guard lock(log_->mutex);
        return log_->arrived;
    }

private:
    struct Log {
        std::mutex mutex;
        std::vector<PersonAtWork::Sent> arrived;  // guarded by mutex
    };
    const std::shared_ptr<Log> log_ = std::make_shared<Log>();
};

class FilesGiveWay : public ::testing::TestWithParam<GiveWayCase> {
protected:
    void start_transfer(PoorNetwork& net, const ScratchFolder& scratch);
    std::uint64_t moved() const {
        return GetParam().transfer == Transfer::download ? downloaded(*arrivals_) : uploaded(*arrivals_);
    }
    void expect_the_picture_goes_ahead(const FrameFeed& video, Clock::time_point from,
                                       Clock::time_point until, std::ostringstream& figures);
    void expect_the_input_goes_ahead(const PersonAtWork& person, const HostInput& host,
                                     std::ostringstream& figures);

    const std::shared_ptr<FrameArrivals> arrivals_ =
        std::make_shared<FrameArrivals>(FrameArrivals::Frames::timed_only);
};

void FilesGiveWay::start_transfer(PoorNetwork& net, const ScratchFolder& scratch) {
    if (GetParam().transfer == Transfer::download) {
        ASSERT_TRUE(eventually([&] { return net.viewer->can_browse(); }, 20s));
        ASSERT_TRUE(net.viewer->download({"bajada.bin"}, (scratch / "descargas").string()).ok());
        ASSERT_TRUE(arrivals_->wait_for("download_progress", 20s)) << "the download did not start";
    } else {
        ASSERT_TRUE(net.viewer->send_files({(scratch / "salida/subida.bin").string()}).ok());
        ASSERT_TRUE(eventually([&] { return uploaded(*arrivals_) > 0; }, 20s)) << "the upload did not start";
    }
}

void FilesGiveWay::expect_the_picture_goes_ahead(const FrameFeed& video, Clock::time_point from,
                                                 Clock::time_point until, std::ostringstream& figures) {
    const auto taken_at = video.taken_at();
    std::vector<std::optional<Clock::duration>> ages;
    for (const auto& [sequence, arrived] : arrivals_->arrived()) {
        if (arrived >= from && arrived < until) ages.emplace_back(arrived - taken_at.at(sequence));
    }
    const Clock::duration age = percentile_95(ages);
    figures << "; " << ages.size() << " pictures shown in " << measured.count() << " s, 95 % of them at most "
            << milliseconds(age) << " ms after they were taken";
    std::cout << GetParam().name << ": " << figures.view() << '\n';
    EXPECT_GE(ages.size(), min_pictures) << figures.view();
    EXPECT_LE(age, max_picture_age) << figures.view();
}

void FilesGiveWay::expect_the_input_goes_ahead(const PersonAtWork& person, const HostInput& host,
                                               std::ostringstream& figures) {
    const auto delays = input_delays(person.sent(), host.arrived());
    const Clock::duration delay = percentile_95(delays);
    const auto lost = std::count(delays.begin(), delays.end(), std::nullopt);
    figures << "; " << delays.size() << " input events, 95 % of them at the host at most "
            << milliseconds(delay) << " ms after they were given, " << lost << " never";
    std::cout << GetParam().name << ": " << figures.view() << '\n';
    EXPECT_LE(delay, max_input_delay) << figures.view();
}

TEST_P(FilesGiveWay, WhatThePersonSeesAndDoesGoesAheadOfTheFile) {
    OV_POOR_NETWORK_TEST();
    const GiveWayCase& c = GetParam();
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch / "recibidos");
    scratch.write(c.transfer == Transfer::download ? "compartida/bajada.bin" : "salida/subida.bin",
                  patterned(file_bytes, 2));
    PoorNetwork net(slow_link, arrivals_);
    net.delegate->shared_root = (scratch / "compartida").string();
    net.delegate->files_folder = (scratch / "recibidos").string();
    HostInput host_input(*net.delegate);
    ASSERT_NO_FATAL_FAILURE(net.hold_session(20s, c.route));
    std::optional<FrameFeed> video;
    if (c.ahead == Ahead::picture) video.emplace(net.host, frame_bytes);
    ASSERT_NO_FATAL_FAILURE(start_transfer(net, scratch));
    std::this_thread::sleep_for(settle);

    const auto from = Clock::now();
    const std::uint64_t bytes_before = moved();
    std::optional<PersonAtWork> person;
    if (c.ahead == Ahead::input) person.emplace(*net.viewer, impairment_seed(), measured);
    std::this_thread::sleep_for(measured);
    const auto until = Clock::now();
    const double share = static_cast<double>(moved() - bytes_before) /
                         std::chrono::duration<double>(until - from).count() / link_bytes_per_second;

    std::ostringstream figures;
    figures << "the file carried " << share * 100 << " % of the link";
    EXPECT_GE(share, c.ahead == Ahead::input ? min_file_share_beside_input : min_file_share)
        << figures.view();
    if (c.ahead == Ahead::picture) {
        expect_the_picture_goes_ahead(*video, from, until, figures);
    } else {
        person->stop();
        std::this_thread::sleep_for(stragglers);
        expect_the_input_goes_ahead(*person, host_input, figures);
    }
    EXPECT_TRUE(arrivals_->of_kind("closed").empty()) << "the session ended";
    EXPECT_FALSE(
        arrivals_->wait_for(c.transfer == Transfer::download ? "download_finished" : "files_finished", 0ms))
        << "the file's transfer ended before the case";
}

INSTANTIATE_TEST_SUITE_P(Cases, FilesGiveWay, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<GiveWayCase>& info) { return info.param.name; });

}  // namespace
}  // namespace ov::testing
