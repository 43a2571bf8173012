// Sessions on links whose rate or round trip changes under them, whose
// router queue is small, whose directions differ tenfold, or which other
// programs' bulk transfers share: the host's sending follows the link, so
// its bottleneck drops next to nothing, a download is soon back near the
// link's rate, the video waits in no queue of the session's own making, a
// large message one way does not hold the other, and beside other programs
// the session takes its share and no more.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iomanip>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/client/files/scratch_folder.hpp"
#include "tests/client/network/poor_network.hpp"
#include "tests/client/network/synthetic_video.hpp"
#include "tests/client/network/viewer_received.hpp"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The share of the host's datagrams the bottleneck may drop.
constexpr double max_dropped_percent = 5.0;
// After a change, the download carries at least this share of the link over
// `recovery_span` ending `recovery` after the change.
constexpr double min_recovered_share = 0.5;
constexpr auto recovery = 20s;
constexpr auto recovery_span = 5s;

enum class Row {
    rate_falls,                    // the link's rate falls to `changed` during video and a download
    round_trip_grows,              // the one-way delay becomes `changed`'s during a download
    round_trip_grows_and_shrinks,  // and then the link's again
    small_queue,                   // video and a download through the link as it is
    text_up_beside_download,       // a clipboard text goes up a slow up direction while a download comes down
    beside_four_flows,             // a download while four other programs' downloads share the queue
    after_a_flow_stops,            // video while another program's download comes and goes
    starts_on_a_long_path,         // video and a download from the session's start on the link
};

struct ChangingLinkCase {
    const char* name;
    Row row;
    Impairment link;     // both ways, or down when `up` is set
    Impairment changed;  // what the link becomes, where the row changes it
    std::optional<Impairment> up = std::nullopt;
};

std::ostream& operator<<(std::ostream& out, const ChangingLinkCase& c) {
    return out << c.name;
}

Impairment link_of(std::uint64_t kb_a_second, std::chrono::milliseconds one_way,
                   std::size_t queue_bytes = 256 * 1024) {
    return {.delay = one_way, .rate_bps = kb_a_second * kb_per_s, .queue_bytes = queue_bytes};
}

// A home link: 10 Mbit/s each way behind a router that queues 500 ms of it.
const Impairment home_link{.delay = 20ms, .rate_bps = 10'000'000, .queue_bytes = 625'000};

#ifndef OV_CHANGING_LINK_PENDING_ROWS
const ChangingLinkCase cases[] = {
    {"TheRateFallsFrom2MBpsTo128KBps", Row::rate_falls, link_of(2000, 10ms), link_of(128, 10ms)},
    {"TheRateFallsFrom1MBpsTo64KBps", Row::rate_falls, link_of(1000, 10ms), link_of(64, 10ms)},
    {"TheRoundTripGrowsFrom40To600MsAt128KBps", Row::round_trip_grows, link_of(128, 20ms),
     link_of(128, 300ms)},
    {"A32000ByteQueueAt64KBpsAnd200MsRoundTrip", Row::small_queue, link_of(64, 100ms, 32'000), {}},
    {"VideoAfterAnotherProgramsDownloadStops", Row::after_a_flow_stops, home_link, {}},
    {"ASessionStartedOnA300MsEachWay128KBpsPath", Row::starts_on_a_long_path, link_of(128, 300ms), {}},
    {"TheRoundTripGrowsFrom40To600MsAt128KBpsAndShrinksBack", Row::round_trip_grows_and_shrinks,
     link_of(128, 20ms), link_of(128, 300ms)},
};
#else
// Rows the sending rule does not hold on its own, or not in every run (run
// by bench_changing_links, not by CTest): beside four loss-based flows the
// share taken varies from run to run around the bound; a large text going
// up beside a download leaves the download waiting for seconds in some runs
// on a loaded machine.
const ChangingLinkCase cases[] = {
    {"ADownloadBesideFourOtherDownloads", Row::beside_four_flows, home_link, {}},
    {"A1MBTextUp128KBpsBesideADownload2MBps",
     Row::text_up_beside_download,
     link_of(2000, 10ms),
     {},
     link_of(128, 10ms)},
};
#endif

// Whose datagrams a look counts: the host's go towards the viewer.
enum class Sender { host, viewer };

// How one side's datagrams fared at the bottleneck from one look to another.
struct DropLook {
    Sender sender;
    std::uint64_t offered;
    std::uint64_t overflowed;
};

class ChangingLink : public ::testing::TestWithParam<ChangingLinkCase> {
protected:
    void SetUp() override { scratch_.write("compartida/bajada.bin", patterned(256 * mib, 2)); }

    // A session through the case's link, with the host sharing the download.
    void open(PoorNetwork& net) {
        const ChangingLinkCase& c = GetParam();
        net.delegate->shared_root = (scratch_ / "compartida").string();
        if (c.up) {
            net.server_path.set_up(*c.up);
            net.direct_path.set_up(*c.up);
        }
        ASSERT_NO_FATAL_FAILURE(net.hold_session(20s));
        ASSERT_TRUE(eventually([&] { return net.viewer->can_browse(); }, 20s));
    }

    void start_download(PoorNetwork& net) {
        ASSERT_TRUE(net.viewer->download({"bajada.bin"}, (scratch_ / "descargas").string()).ok());
        ASSERT_TRUE(arrivals_->wait_for("download_progress", 20s)) << "the download did not start";
    }

    // A figure of the run, kept in the test's XML report.
    static void record(const std::string& what, double value) {
        std::ostringstream text;
        text << std::fixed << std::setprecision(2) << value;
        RecordProperty(what, text.str());
    }

    DropLook drops(const PoorNetwork& net, Sender sender = Sender::host) const {
        const auto counts =
            sender == Sender::host ? net.direct_path.down_counts() : net.direct_path.up_counts();
        return {sender, counts.offered, counts.overflowed};
    }

    void expect_few_dropped(const DropLook& from, const DropLook& to, const std::string& when) const {
        const std::uint64_t offered = to.offered - from.offered;
        const std::uint64_t overflowed = to.overflowed - from.overflowed;
        const double share =
            offered == 0 ? 0 : 100.0 * static_cast<double>(overflowed) / static_cast<double>(offered);
        const std::string towards = from.sender == Sender::host ? "towards the viewer" : "towards the host";
        record("percent dropped " + towards + " " + when, share);
        EXPECT_LT(share, max_dropped_percent)
            << overflowed << " of the " << offered << " datagrams " << towards << " were dropped " << when;
    }

    // The download's bytes a second over `span` up to `until`. The download
    // shows progress a whole chunk at a time, a second of a slow link: the
    // rate is that of the chunks that arrived in the span, from the first to
    // the last, so that where a span's edges fall does not count a chunk
    // more or less. Less than two chunks in the span count over the span.
    double download_rate(Clock::time_point until, Clock::duration span) const {
        std::this_thread::sleep_until(until - span);
        const std::uint64_t at_start = downloaded(*arrivals_);
        std::optional<std::pair<Clock::time_point, std::uint64_t>> first;
        std::pair<Clock::time_point, std::uint64_t> last{until - span, at_start};
        while (Clock::now() < until) {
            std::this_thread::sleep_for(10ms);
            const std::uint64_t bytes = downloaded(*arrivals_);
            if (bytes == last.second) continue;
            last = {Clock::now(), bytes};
            if (!first) first = last;
        }
        if (first && last.first > first->first) {
            return static_cast<double>(last.second - first->second) /
                   std::chrono::duration<double>(last.first - first->first).count();
        }
        return static_cast<double>(last.second - at_start) / std::chrono::duration<double>(span).count();
    }

    void expect_recovered(Clock::time_point changed_at, double link_bytes_a_second,
                          const std::string& change) {
        const double rate = download_rate(changed_at + recovery, recovery_span);
        record("download KB/s at " + std::to_string(recovery.count()) + " s after " + change, rate / 1000);
        EXPECT_GE(rate, min_recovered_share * link_bytes_a_second)
            << "the download carried " << rate / 1000 << " KB/s in the " << recovery_span.count()
            << " s up to " << recovery.count() << " s after " << change;
    }

    // The median time from the host taking a frame to the viewer getting
    // it, of the frames that arrived between two times.
    Clock::duration median_frame_age(const FrameFeed& video, Clock::time_point from,
                                     Clock::time_point to) const {
        const auto taken_at = video.taken_at();
        std::vector<Clock::duration> ages;
        for (const auto& [sequence, arrived] : arrivals_->arrived()) {
            if (arrived >= from && arrived < to) ages.push_back(arrived - taken_at.at(sequence));
        }
        if (ages.empty()) return Clock::duration::max();
        std::nth_element(ages.begin(), ages.begin() + static_cast<std::ptrdiff_t>(ages.size() / 2),
                         ages.end());
        return ages[ages.size() / 2];
    }

    // How long after `from` the download first carried at least half of
    // `link_bytes_a_second` over `recovery_span`; none if not within `recovery`.
    std::optional<Clock::duration> time_to_half_link(Clock::time_point from,
                                                     double link_bytes_a_second) const {
        constexpr auto look_every = 250ms;
        std::deque<std::pair<Clock::time_point, std::uint64_t>> looks{{from, downloaded(*arrivals_)}};
        while (looks.back().first - from < recovery) {
            std::this_thread::sleep_until(looks.back().first + look_every);
            looks.emplace_back(Clock::now(), downloaded(*arrivals_));
            while (looks.back().first - looks[1].first >= recovery_span) looks.pop_front();
            if (looks.back().first - looks.front().first < recovery_span) continue;
            const double rate =
                static_cast<double>(looks.back().second - looks.front().second) /
                std::chrono::duration<double>(looks.back().first - looks.front().first).count();
            if (rate >= min_recovered_share * link_bytes_a_second) return looks.back().first - from;
        }
        return std::nullopt;
    }

    void rate_falls(PoorNetwork& net);
    void round_trip_changes(PoorNetwork& net, bool shrinks_back);
    void small_queue(PoorNetwork& net);
    void text_up_beside_download(PoorNetwork& net);
    void beside_four_flows(PoorNetwork& net);
    void after_a_flow_stops(PoorNetwork& net);
    void starts_on_a_long_path(PoorNetwork& net);

    ScratchFolder scratch_;
    const std::shared_ptr<FrameArrivals> arrivals_ =
        std::make_shared<FrameArrivals>(FrameArrivals::Frames::timed_only);
};

double bytes_a_second(const Impairment& link) {
    return static_cast<double>(link.rate_bps) / 8;
}

void ChangingLink::rate_falls(PoorNetwork& net) {
    const ChangingLinkCase& c = GetParam();
    FrameFeed video(net.host, lowest_rate_frame_bytes);
    ASSERT_NO_FATAL_FAILURE(start_download(net));
    std::this_thread::sleep_for(5s);
    const DropLook before = drops(net);
    const auto fell = Clock::now();
    net.set_link(c.changed);
    expect_recovered(fell, bytes_a_second(c.changed), "the rate fell");
    expect_few_dropped(before, drops(net), "in the 20 s after the rate fell");
}

void ChangingLink::round_trip_changes(PoorNetwork& net, bool shrinks_back) {
    const ChangingLinkCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_download(net));
    std::this_thread::sleep_for(10s);
    const DropLook before = drops(net);
    const auto grew = Clock::now();
    net.set_link(c.changed);
    expect_recovered(grew, bytes_a_second(c.changed), "the round trip grew");
    const DropLook grown = drops(net);
    expect_few_dropped(before, grown, "in the 20 s after the round trip grew");
    if (!shrinks_back) return;
    const auto shrank = Clock::now();
    net.set_link(c.link);
    expect_recovered(shrank, bytes_a_second(c.link), "the round trip shrank back");
    expect_few_dropped(grown, drops(net), "in the 20 s after the round trip shrank");
}

void ChangingLink::small_queue(PoorNetwork& net) {
    FrameFeed video(net.host, lowest_rate_frame_bytes);
    const DropLook before = drops(net);
    ASSERT_NO_FATAL_FAILURE(start_download(net));
    std::this_thread::sleep_for(30s);
    expect_few_dropped(before, drops(net), "in the download's first 30 s");
}

void ChangingLink::text_up_beside_download(PoorNetwork& net) {
    // Each text waits until the host has it; the longest the download went
    // without progress meanwhile.
    const auto text_goes_up = [&](int salt, Clock::duration& longest_wait) {
        const std::string text = patterned_text(1'000'000, salt);
        const auto sent = Clock::now();
        net.viewer->send_clipboard(text);
        std::uint64_t last_bytes = downloaded(*arrivals_);
        auto last_progress = sent;
        longest_wait = Clock::duration::zero();
        const std::string line = "clipboard " + text.substr(0, 64);
        while (Clock::now() - sent < 60s) {
            const bool arrived = net.delegate->wait_for(line, 50ms).has_value();
            const auto now = Clock::now();
            const std::uint64_t bytes = downloaded(*arrivals_);
            if (bytes != last_bytes) {
                last_bytes = bytes;
                last_progress = now;
            }
            longest_wait = std::max(longest_wait, now - last_progress);
            if (arrived) return now - sent;
        }
        return Clock::duration::max();
    };
    Clock::duration unused{};
    const Clock::duration alone = text_goes_up(1, unused);
    ASSERT_NE(alone, Clock::duration::max()) << "the text alone did not arrive";
    ASSERT_NO_FATAL_FAILURE(start_download(net));
    std::this_thread::sleep_for(5s);
    Clock::duration longest_wait{};
    const Clock::duration beside = text_goes_up(2, longest_wait);
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    record("text seconds alone", seconds(alone));
    record("text seconds beside the download", seconds(beside));
    record("longest download wait seconds", seconds(longest_wait));
    EXPECT_LE(seconds(beside), 1.5 * seconds(alone))
        << "the text took " << seconds(beside) << " s beside the download, " << seconds(alone) << " s alone";
    EXPECT_LE(longest_wait, 2s) << "the download made no progress for " << seconds(longest_wait)
                                << " s while the text went up";
}

void ChangingLink::beside_four_flows(PoorNetwork& net) {
    const ChangingLinkCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_download(net));
    std::this_thread::sleep_for(3s);
    Impairment loaded = c.link;
    loaded.competing_flows = 4;
    const auto on = Clock::now();
    net.direct_path.set_down(loaded);
    // Measured once the other flows hold the queue.
    const double rate = download_rate(on + 20s, 10s);
    net.direct_path.set_down(c.link);
    record("download KB/s beside four other downloads", rate / 1000);
    EXPECT_LE(rate, 0.4 * bytes_a_second(c.link))
        << "the download carried " << rate / 1000 << " KB/s beside four other downloads of a link of "
        << bytes_a_second(c.link) / 1000 << " KB/s";
}

void ChangingLink::after_a_flow_stops(PoorNetwork& net) {
    const ChangingLinkCase& c = GetParam();
    FrameFeed video(net.host, 6'000);
    std::this_thread::sleep_for(3s);
    Impairment loaded = c.link;
    loaded.competing_flows = 1;
    net.direct_path.set_down(loaded);
    std::this_thread::sleep_for(15s);
    const auto stopped = Clock::now();
    net.direct_path.set_down(c.link);
    std::this_thread::sleep_until(stopped + 25s);
    const auto age = median_frame_age(video, stopped + 15s, stopped + 25s);
    const auto round_trip = 2 * c.link.delay;
    record("median frame age ms", std::chrono::duration<double, std::milli>(age).count());
    EXPECT_LE(age, round_trip + 300ms)
        << "15 to 25 s after the other program's download stopped, frames were "
        << std::chrono::duration<double>(age).count() << " s old at the median, the path's round trip is "
        << std::chrono::duration<double>(round_trip).count() << " s";
}

void ChangingLink::starts_on_a_long_path(PoorNetwork& net) {
    const ChangingLinkCase& c = GetParam();
    FrameFeed video(net.host, lowest_rate_frame_bytes);
    const DropLook host_before = drops(net, Sender::host);
    const DropLook viewer_before = drops(net, Sender::viewer);
    const auto started = Clock::now();
    ASSERT_NO_FATAL_FAILURE(start_download(net));
    const auto reached = time_to_half_link(started, bytes_a_second(c.link));
    std::this_thread::sleep_until(started + recovery);
    const std::string when = "in the download's first " + std::to_string(recovery.count()) + " s";
    expect_few_dropped(host_before, drops(net, Sender::host), when);
    expect_few_dropped(viewer_before, drops(net, Sender::viewer), when);
    ASSERT_TRUE(reached) << "the download did not carry half the link's " << bytes_a_second(c.link) / 1000
                         << " KB/s over " << recovery_span.count() << " s within " << recovery.count()
                         << " s of its start";
    record("seconds until the download carried half the link",
           std::chrono::duration<double>(*reached).count());
}

TEST_P(ChangingLink, TheSessionFollowsTheLink) {
    OV_POOR_NETWORK_TEST();
    PoorNetwork net(GetParam().link, arrivals_);
    ASSERT_NO_FATAL_FAILURE(open(net));
    switch (GetParam().row) {
        case Row::rate_falls:
            rate_falls(net);
            break;
        case Row::round_trip_grows:
        case Row::round_trip_grows_and_shrinks:
            round_trip_changes(net, GetParam().row == Row::round_trip_grows_and_shrinks);
            break;
        case Row::small_queue:
            small_queue(net);
            break;
        case Row::text_up_beside_download:
            text_up_beside_download(net);
            break;
        case Row::beside_four_flows:
            beside_four_flows(net);
            break;
        case Row::after_a_flow_stops:
            after_a_flow_stops(net);
            break;
        case Row::starts_on_a_long_path:
            starts_on_a_long_path(net);
            break;
    }
    EXPECT_TRUE(arrivals_->of_kind("closed").empty()) << "the session ended";
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangingLink, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<ChangingLinkCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace ov::testing
