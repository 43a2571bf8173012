// Files and video through an engine host and an engine viewer whose traffic
// crosses an emulated link (rate, delay, loss; see testing/impairment), with
// the local signalling server beside them, all in this process. Runs in
// private user and network namespaces of its own, so no packet leaves them.
// Prints one JSON object per link.
//
// Fast links, one after the other: the share of the link's rate that a
// download of the host's shared file reaches, and the delay of 200 KB frames
// sent at 30 per second from `Host::send_frame` to the viewer's `on_frame`,
// less the link's one-way delay.
//
// Slow and long lossy links, at once: video at the host's lowest rate while
// the viewer downloads (in one row, while it also uploads), whether the
// download arrives whole, and how many of each side's datagrams the link
// dropped because its queue was full; a sender that fits the link loses none
// there.
//
// A home link in the kernel, 10 Mbit/s each way with a 500 ms drop-tail
// buffer (see shared_link_rows.hpp): video at 30 frames a second, alone or
// beside a download, while another program's bulk TCP flow fills the same
// queue either way, and after the link's round trip grows for good or grows
// and shrinks back; video beside our own download with nothing else on the
// link; our download beside four other programs' downloads, and beside
// another program's upload on a link twenty times slower up than down.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/frame_clock.hpp"
#include "bench/scratch_files.hpp"
#include "bench/shared_link_rows.hpp"
#include "testing/netns/private_loopback.hpp"
#include "tests/client/network/poor_network.hpp"
#include "tests/client/network/synthetic_video.hpp"

namespace {

using namespace ov;
using namespace ov::bench;
using namespace std::chrono_literals;
using ov::testing::eventually;
using ov::testing::lowest_rate_frame_bytes;
using Clock = std::chrono::steady_clock;

constexpr std::size_t frame_bytes = 200'000;
constexpr int frames_per_run = 150;  // 5 s at 30 per second

struct Link {
    const char* name;
    std::uint64_t rate_bps;
    std::chrono::milliseconds one_way;
    double loss;
    std::size_t download_bytes;
    // Sent by the viewer to the host at the same time, both ways busy.
    std::size_t upload_bytes = 0;
};

const Link links[] = {
    {"100mbit_40ms_rtt_0.5pct_loss", 100'000'000, 20ms, 0.005, 64u << 20},
    {"20mbit_100ms_rtt_2pct_loss", 20'000'000, 50ms, 0.02, 16u << 20},
    {"10mbit_20ms_rtt_0pct_loss", 10'000'000, 10ms, 0.0, 8u << 20},
};

// Links on which video and a download share the host's sending, each with a
// 256 KiB queue at its bottleneck.
constexpr std::size_t shared_queue_bytes = 256u << 10;
const Link shared_links[] = {
    {"64KBps_20ms_rtt_video_and_download", 512'000, 10ms, 0.0, 1280u << 10},
    {"128KBps_20ms_rtt_video_and_download", 1'024'000, 10ms, 0.0, 2560u << 10},
    {"256KBps_20ms_rtt_video_and_download", 2'048'000, 10ms, 0.0, 5u << 20},
    // A minute of both, long enough for the sender's probing to find the queue.
    {"64KBps_20ms_rtt_video_and_minute_download", 512'000, 10ms, 0.0, 4u << 20},
    {"128KBps_20ms_rtt_video_and_minute_download", 1'024'000, 10ms, 0.0, 8u << 20},
    // Long lossy links, where loss says nothing of the rate.
    {"1MBps_300ms_rtt_5pct_loss_video_and_download", 8'000'000, 150ms, 0.05, 20u << 20},
    {"1MBps_300ms_rtt_30pct_loss_video_and_download", 8'000'000, 150ms, 0.30, 20u << 20},
    {"1MBps_600ms_rtt_5pct_loss_video_and_download", 8'000'000, 300ms, 0.05, 20u << 20},
    {"1MBps_600ms_rtt_30pct_loss_video_and_download", 8'000'000, 300ms, 0.30, 20u << 20},
    // Both directions full for about two minutes: each side's acknowledgements
    // wait behind the other side's data.
    {"64KBps_20ms_rtt_video_upload_and_download", 512'000, 10ms, 0.0, 8u << 20, 8u << 20},
};

// A download that has not finished by then counts as failed.
constexpr auto shared_run_limit = 300s;

// A session across `direction` whose host shares the folder "compartida" of
// `scratch` and takes files into its folder "recibidos", once the viewer can
// browse it. The host tells the viewer whether it takes files as the session
// starts.
std::unique_ptr<ov::testing::PoorNetwork> open_session(const ov::testing::Impairment& direction,
                                                       const TmpfsFolder& scratch,
                                                       std::shared_ptr<FrameClock> frame_clock,
                                                       const char* name) {
    auto net = std::make_unique<ov::testing::PoorNetwork>(direction, std::move(frame_clock));
    net->delegate->shared_root = (scratch.path / "compartida").string();
    std::filesystem::create_directories(scratch.path / "recibidos");
    net->delegate->files_folder = (scratch.path / "recibidos").string();
    if (!net->connect_through().ok() || !net->viewer_delegate->wait_for("connected", 30s) ||
        !eventually([&] { return net->viewer->can_browse(); }, 10s)) {
        throw std::runtime_error(std::string(name) + ": no session");
    }
    return net;
}

void run_frames_then_download(const Link& link) {
    const ov::testing::Impairment direction{
        .delay = link.one_way,
        .loss = link.loss,
        .rate_bps = link.rate_bps,
        // Twice the bandwidth-delay product.
        .queue_bytes = static_cast<std::size_t>(link.rate_bps / 8 * 4 * link.one_way.count() / 1000)};
    TmpfsFolder scratch;
    write_file(scratch.path / "compartida" / "grande.bin", link.download_bytes);
    auto frame_clock = std::make_shared<FrameClock>();
    const auto session = open_session(direction, scratch, frame_clock, link.name);
    ov::testing::PoorNetwork& net = *session;

    std::map<std::uint64_t, Clock::time_point> sent;
    proto::VideoFrame frame;
    frame.data.assign(frame_bytes, 0x5a);
    const auto start = Clock::now();
    for (int i = 0; i < frames_per_run; ++i) {
        std::this_thread::sleep_until(start + i * 33333us);
        frame.sequence = static_cast<std::uint64_t>(i);
        frame.keyframe = i % 30 == 0;
        const auto at = Clock::now();
        if (net.host.send_frame(frame)) sent.emplace(frame.sequence, at);
    }
    eventually([&] { return frame_clock->arrived().size() >= sent.size(); }, 20s);
    std::vector<double> latencies;
    for (const auto& [sequence, arrived] : frame_clock->arrived()) {
        const auto from = sent.find(sequence);
        if (from == sent.end()) continue;
        latencies.push_back(
            std::chrono::duration<double, std::milli>(arrived - from->second - link.one_way).count());
    }

    const auto download_start = Clock::now();
    if (!net.viewer->download({"grande.bin"}, (scratch.path / "descargas").string()).ok()) {
        throw std::runtime_error(std::string(link.name) + ": the download was refused");
    }
    const auto finished = net.viewer_delegate->wait_for("download_finished", 300s);
    const double seconds = std::chrono::duration<double>(Clock::now() - download_start).count();
    const bool complete = finished && !finished->error;
    const double download_vs_link =
        complete ? static_cast<double>(link.download_bytes) * 8 / seconds / static_cast<double>(link.rate_bps)
                 : 0;

    // A frame's last byte leaves the sender one serialisation time after its
    // first: no frame can arrive sooner than that after the one-way delay.
    const double serialisation_ms =
        static_cast<double>(frame_bytes) * 8 * 1000 / static_cast<double>(link.rate_bps);
    const double p95 = percentile(latencies, 0.95);
    std::printf(
        "{\"link\": \"%s\", \"download_vs_link\": %.3f, \"download_seconds\": %.2f, "
        "\"download_complete\": %s, \"frame_latency_ms_p50\": %.1f, \"frame_latency_ms_p95\": %.1f, "
        "\"frame_latency_ms_p95_minus_serialisation\": %.1f, \"frames_sent\": %zu, \"frames_shown\": %zu, "
        "\"frame_serialisation_ms\": %.1f, "
        "\"host_to_viewer_lost\": %llu, \"host_to_viewer_overflowed\": %llu}\n",
        link.name, download_vs_link, seconds, complete ? "true" : "false", percentile(latencies, 0.5), p95,
        p95 - serialisation_ms, sent.size(), latencies.size(), serialisation_ms,
        static_cast<unsigned long long>(net.direct_path.down_counts().lost),
        static_cast<unsigned long long>(net.direct_path.down_counts().overflowed));
    std::fflush(stdout);
}

void run_video_during_download(const Link& link) {
    const ov::testing::Impairment direction{.delay = link.one_way,
                                            .loss = link.loss,
                                            .rate_bps = link.rate_bps,
                                            .queue_bytes = shared_queue_bytes};
    TmpfsFolder scratch;
    write_file(scratch.path / "compartida" / "grande.bin", link.download_bytes);
    auto frame_clock = std::make_shared<FrameClock>();
    const auto session = open_session(direction, scratch, frame_clock, link.name);
    ov::testing::PoorNetwork& net = *session;

    const ov::testing::LinkDirection::Counts before = net.direct_path.down_counts();
    const ov::testing::LinkDirection::Counts up_before = net.direct_path.up_counts();
    const auto start = Clock::now();
    if (!net.viewer->download({"grande.bin"}, (scratch.path / "descargas").string()).ok()) {
        throw std::runtime_error(std::string(link.name) + ": the download was refused");
    }
    if (link.upload_bytes > 0) {
        write_file(scratch.path / "salida" / "subida.bin", link.upload_bytes);
        if (!net.viewer->send_files({(scratch.path / "salida" / "subida.bin").string()}).ok()) {
            throw std::runtime_error(std::string(link.name) + ": the upload was refused");
        }
    }
    std::size_t frames_sent = 0;
    proto::VideoFrame frame;
    frame.data.assign(lowest_rate_frame_bytes, 0x5a);
    for (std::uint64_t i = 0;
         !net.viewer_delegate->wait_for("download_finished", 0ms) &&
         !net.viewer_delegate->wait_for("closed", 0ms) && Clock::now() - start < shared_run_limit;
         ++i) {
        std::this_thread::sleep_until(start + i * 33333us);
        frame.sequence = i;
        frame.keyframe = i % 30 == 0;
        if (net.host.send_frame(frame)) ++frames_sent;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const auto finished = net.viewer_delegate->wait_for("download_finished", 0ms);
    const bool complete = finished && !finished->error;
    const bool ended = net.viewer_delegate->wait_for("closed", 0ms).has_value();

    const ov::testing::LinkDirection::Counts after = net.direct_path.down_counts();
    const std::uint64_t offered = after.offered - before.offered;
    const std::uint64_t overflowed = after.overflowed - before.overflowed;
    const ov::testing::LinkDirection::Counts up_after = net.direct_path.up_counts();
    const std::uint64_t up_offered = up_after.offered - up_before.offered;
    const std::uint64_t up_overflowed = up_after.overflowed - up_before.overflowed;
    const auto uploaded = net.viewer_delegate->wait_for("files_finished", 0ms);
    std::printf(
        "{\"link\": \"%s\", \"download_complete\": %s, \"download_seconds\": %.2f, "
        "\"session_ended\": %s, \"frames_sent\": %zu, \"frames_shown\": %zu, "
        "\"host_to_viewer_offered\": %llu, \"host_to_viewer_lost\": %llu, "
        "\"host_to_viewer_overflowed\": %llu, \"host_to_viewer_overflowed_share\": %.4f, "
        "\"upload_complete\": %s, \"viewer_to_host_overflowed_share\": %.4f}\n",
        link.name, complete ? "true" : "false", seconds, ended ? "true" : "false", frames_sent,
        frame_clock->arrived().size(), static_cast<unsigned long long>(offered),
        static_cast<unsigned long long>(after.lost - before.lost),
        static_cast<unsigned long long>(overflowed),
        offered == 0 ? 0.0 : static_cast<double>(overflowed) / static_cast<double>(offered),
        link.upload_bytes == 0 ? "null" : (uploaded && !uploaded->error ? "true" : "false"),
        up_offered == 0 ? 0.0 : static_cast<double>(up_overflowed) / static_cast<double>(up_offered));
    std::fflush(stdout);
}

}  // namespace

// With an argument, runs only the links whose name contains it.
int main(int argc, char** argv) {
    try {
        ov::testing::enter_private_loopback();
        const std::string add = "ip addr add " + ov::testing::lan_address.to_string() + "/32 dev lo";
        if (std::system(add.c_str()) != 0)
            throw std::runtime_error("cannot add the emulated network's address");
        const std::string only = argc > 1 ? argv[1] : "";
        const auto chosen = [&](const char* name) {
            return std::string_view(name).find(only) != std::string_view::npos;
        };
        for (const Link& link : links) {
            if (chosen(link.name)) run_frames_then_download(link);
        }
        for (const Link& link : shared_links) {
            if (chosen(link.name)) run_video_during_download(link);
        }
        run_shared_bottleneck_rows(only);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_link: %s\n", failure.what());
        return 1;
    }
    return 0;
}
