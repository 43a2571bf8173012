/*
 * Runs named measurements of a session between two engines across an emulated home link and prints
 * a line of JSON for each. A run builds the link, a scratch folder with a large file, and a
 * connected session, then drives its traffic from a loop of 30 ticks a second. That loop samples
 * the byte counters once a tick, so a time in seconds converts directly to a sample index. Rates
 * and delays are worked out afterwards over windows that leave out the start, and some rows also
 * report whether a bound held.
 */
#include "bench/shared_link_rows.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/bulk_tcp_flow.hpp"
#include "bench/frame_clock.hpp"
#include "bench/scratch_files.hpp"
#include "bench/shared_bottleneck.hpp"
#include "testing/engines/two_engines.hpp"
#include "testing/eventually.hpp"

namespace ov::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// 10 Mbit/s each way, a drop-tail buffer of 500 ms at that rate, 40 ms of round trip.
const SharedBottleneck::Shape home_link{.near_to_far = {.rate_bps = 10'000'000, .queue_bytes = 625'000},
                                        .far_to_near = std::nullopt,
                                        .one_way = 20ms};
// The same buffer time and round trip on a link twenty times faster down
// (host to viewer) than up.
const SharedBottleneck::Shape asymmetric_link{
    .near_to_far = {.rate_bps = 20'000'000, .queue_bytes = 1'250'000},
    .far_to_near = SharedBottleneck::Direction{.rate_bps = 1'000'000, .queue_bytes = 62'500},
    .one_way = 20ms};
// At 30 frames a second this is 180,000 bytes a second, or 1.44 Mbit/s, about a seventh of the
// home link.
constexpr std::size_t video_frame_bytes = 6'000;
constexpr int frames_per_second = 30;
// Even with the whole 10 Mbit/s to itself this takes about 84 s, and about 42 s at 20 Mbit/s. It
// therefore outlasts each run here, the longest of which is 67 s, so a rate never includes idle
// time after a finished download.
constexpr std::size_t download_bytes = 100u << 20;

// The other program's flow runs from 5 to 25 s of a 30 s session.
constexpr std::chrono::seconds tcp_from{5};
constexpr std::chrono::seconds tcp_until{25};
constexpr std::chrono::seconds beside_tcp_run{30};

// A lasting change of the path's one-way delay, `at` into the session.
struct PathChange {
    // Whole seconds, so that a change falls exactly on a tick; the loop compares for equality.
    std::chrono::seconds at;
    std::chrono::microseconds one_way;
};

// The round trip grows from 40 to 600 ms at 15 s of a 35 s session.
constexpr std::chrono::seconds growth_at{15};
constexpr std::chrono::microseconds grown_one_way = 300ms;
constexpr std::chrono::seconds growth_run{35};

enum class TcpDirection { download, upload };

struct BesideTcpRow {
    const char* name;
    TcpDirection tcp;  // download: the same way as the host's video
    // Whether the viewer downloads during the run as well, so that our own traffic is more than
    // the video.
    bool our_download;
};

const BesideTcpRow beside_tcp_rows[] = {
    {"10mbit_40ms_rtt_500ms_fifo_video_beside_tcp_download", TcpDirection::download, false},
    {"10mbit_40ms_rtt_500ms_fifo_video_beside_tcp_upload", TcpDirection::upload, false},
    {"10mbit_40ms_rtt_500ms_fifo_video_and_download_beside_tcp_download", TcpDirection::download, true},
    {"10mbit_40ms_rtt_500ms_fifo_video_and_download_beside_tcp_upload", TcpDirection::upload, true},
};

constexpr const char* growth_row = "10mbit_500ms_fifo_rtt_40_to_600ms_video_and_download";

// The round trip grows as in the growth row and, 25 s later, shrinks back;
// the video is measured from 15 to 25 s after each change, against the
// path's round trip then.
constexpr const char* queueing_row = "10mbit_500ms_fifo_rtt_40_to_600ms_and_back_video_delay";
// The changes come at 15 and 40 s, which puts the measured windows at 30 to 40 s and 55 to 65 s.
// The first window ends just as the second change begins, so neither mixes two round trips.
const PathChange queueing_changes[] = {{growth_at, grown_one_way}, {growth_at + 25s, home_link.one_way}};
constexpr std::chrono::seconds settled_from{15};
constexpr std::chrono::seconds settled_until{25};
// With time for the last measured frames to arrive.
constexpr std::chrono::seconds queueing_run = growth_at + 25s + settled_until + 2s;
// A full buffer on the home link adds 500 ms, so a download that keeps the queue full pushes the
// median past this margin.
constexpr std::chrono::milliseconds most_above_round_trip{300};

// Our download beside other programs' bulk TCP flows, which run from 5 to
// 30 s of a 30 s session; measured over the last 10 s, once they hold the queue.
struct BesideFlowsRow {
    const char* name;
    // Held by reference, so a row must name a shape that outlives it, as the constants above do.
    const SharedBottleneck::Shape& link;
    int flows;
    TcpDirection tcp;
};
const BesideFlowsRow four_downloads_row{"10mbit_40ms_rtt_500ms_fifo_our_download_beside_four_tcp_downloads",
                                        home_link, 4, TcpDirection::download};
// At most this share of the link for us beside the four.
constexpr double most_beside_four = 0.40;
// The upload takes the narrow direction and our download the wide one. They still meet, because
// what the viewer sends back for the download waits in the same 1 Mbit/s queue as the upload.
const BesideFlowsRow upload_row{"1mbit_up_20mbit_down_40ms_rtt_500ms_fifo_our_download_beside_tcp_upload",
                                asymmetric_link, 1, TcpDirection::upload};
// At least this share of its direction for the other program's upload.
constexpr double least_for_upload = 0.5;
constexpr std::chrono::seconds flows_from{5};
constexpr std::chrono::seconds flows_measured_from{20};
constexpr std::chrono::seconds flows_until{30};

// Video beside our own download alone on the link, measured from 5 to 25 s.
constexpr const char* beside_download_row = "10mbit_40ms_rtt_500ms_fifo_video_beside_our_download";
constexpr std::chrono::seconds beside_download_from{5};
constexpr std::chrono::seconds beside_download_until{25};

// Frame arrivals, and how far the viewer's download has come.
class SessionMeter : public FrameClock {
public:
    void on_download_progress(const std::string&, std::uint32_t, std::uint32_t, std::uint64_t received,
                              std::uint64_t) override {
        // The newest report replaces the last one, so the meter follows a single download. It is
        // atomic because the tick loop reads it while reports may arrive on another thread.
        downloaded_ = received;
    }
    std::uint64_t downloaded() const { return downloaded_.load(); }

private:
    std::atomic<std::uint64_t> downloaded_{0};
};

// An engine host with the signalling server on the link's near side and an
// engine viewer on its far side that dials the host's address directly,
// once the viewer can browse the host's folder "compartida" of `scratch`.
std::unique_ptr<testing::TwoEngines> open_session(const SharedBottleneck& link,
                                                  const std::shared_ptr<SessionMeter>& meter,
                                                  const TmpfsFolder& scratch, const char* name) {
    auto engines = std::make_unique<testing::TwoEngines>(
        meter, testing::ServerFixture(asio::ip::address(SharedBottleneck::near_address)));
    // The shared folder and the host's address are both set before the viewer connects, since the
    // session is made from them.
    engines->delegate->shared_root = (scratch.path / "compartida").string();
    engines->server->announce_host_at(std::vector<proto::SocketAddr>{
        {SharedBottleneck::near_address, engines->host.current()->endpoint.local_endpoint().port()}});
    {
        // The viewer's socket is made as it connects, on this thread.
        InNamespace far_side(link.far_side());
        if (!engines->connect(false).ok()) throw std::runtime_error(std::string(name) + ": no connection");
    }
    const auto connected = meter->wait_for("connected", 30s);
    // An event whose flag is false is refused just like none within 30 s: the rows are about a
    // direct session over the link.
    if (!connected || !connected->flag) throw std::runtime_error(std::string(name) + ": no direct session");
    // Being connected is not enough to start a download, so this polls until browsing works and
    // gives up after 10 s.
    if (!testing::eventually([&] { return engines->viewer->can_browse(); }, 10s)) {
        throw std::runtime_error(std::string(name) + ": the host's folder cannot be browsed");
    }
    return engines;
}

// Turns a time into a tick number, which is also a frame number and a sample index: 25 s is tick
// 750.
int tick_at(std::chrono::seconds at) {
    return static_cast<int>(at.count()) * frames_per_second;
}

// Runs `each_tick` with the tick's number at each of `frames_per_second`
// ticks a second for `length`, and once more at its end.
void tick_for(std::chrono::seconds length, const std::function<void(int)>& each_tick) {
    const auto start = Clock::now();
    // The end is included: 30 s gives ticks 0 to 900, or 901 calls. A window that closes at the
    // end of the run needs that last sample.
    for (int tick = 0; tick <= tick_at(length); ++tick) {
        // Each wake-up is reckoned from the start and not from the previous tick, so delays do not
        // add up. After a slow tick the overdue ones run at once until the loop has caught up.
        std::this_thread::sleep_until(start +
                                      tick * std::chrono::microseconds(1'000'000 / frames_per_second));
        each_tick(tick);
    }
}

// 6 KB frames at 30 per second for `length`; `each_tick` runs before each
// frame with the frame's number. Returns when each frame was sent.
std::map<std::uint64_t, Clock::time_point> send_video(client::Host& host, std::chrono::seconds length,
                                                      const std::function<void(int)>& each_tick) {
    std::map<std::uint64_t, Clock::time_point> sent;
    proto::VideoFrame frame;
    frame.data.assign(video_frame_bytes, 0x5a);
    tick_for(length, [&](int tick) {
        each_tick(tick);
        // The closing tick only takes samples. A run of 30 s thus sends at most 900 frames,
        // numbered 0 to 899.
        if (tick == tick_at(length)) return;
        frame.sequence = static_cast<std::uint64_t>(tick);
        // One frame in thirty is a keyframe, so one comes every second, starting with the first
        // frame.
        frame.keyframe = tick % frames_per_second == 0;
        // The clock is read before the call, so time spent inside `send_frame` counts towards the
        // frame's delay. A frame the host does not take gets no entry and later counts as not
        // seen.
        const auto at = Clock::now();
        if (host.send_frame(frame)) sent.emplace(frame.sequence, at);
    });
    return sent;
}

// What the viewer saw of the frames sent from `from` to `until`.
struct VideoSeen {
    double frames_per_second;
    double delay_ms_p50;
    double delay_ms_p95;
};

// Picks frames by when they were due to be sent, using the sequence number as the tick: 5 to 25 s
// means frames 150 to 749. A frame sent inside the window counts even if it arrived after it.
VideoSeen video_between(const std::map<std::uint64_t, Clock::time_point>& sent, const FrameClock& clock,
                        std::chrono::seconds from, std::chrono::seconds until) {
    const auto arrivals = clock.arrived();
    std::vector<double> delays;
    for (auto tick = static_cast<std::uint64_t>(tick_at(from));
         tick < static_cast<std::uint64_t>(tick_at(until)); ++tick) {
        const auto sent_at = sent.find(tick);
        const auto arrived = arrivals.find(tick);
        // Lost frames lower the rate but add nothing to the delays, so a low median means little
        // without the rate beside it.
        if (sent_at == sent.end() || arrived == arrivals.end()) continue;
        delays.push_back(
            std::chrono::duration<double, std::milli>(arrived->second - sent_at->second).count());
    }
    // The count is divided by the window's length: 600 frames seen over 20 s give 30 a second.
    return {static_cast<double>(delays.size()) / static_cast<double>((until - from).count()),
            percentile(delays, 0.5), percentile(delays, 0.95)};
}

// Kilobytes (1,000 bytes) a second between two samples taken once a tick.
double kilobytes_per_second(const std::vector<std::uint64_t>& samples, std::chrono::seconds from,
                            std::chrono::seconds until) {
    // `samples` must hold a running total with one entry for each tick from zero. If it rises by
    // 12,500,000 bytes between ticks 450 and 750, that is 1,250 kB/s over the 10 s. A run too
    // short for the window makes `at` throw.
    const auto bytes = samples.at(static_cast<std::size_t>(tick_at(until))) -
                       samples.at(static_cast<std::size_t>(tick_at(from)));
    return static_cast<double>(bytes) / 1000.0 / static_cast<double>((until - from).count());
}

void start_download(testing::TwoEngines& engines, const TmpfsFolder& scratch, const char* name) {
    // The name is relative to the host's shared root, so the file has to be in "compartida" before
    // the session opens. Success here means only that the download was accepted; its progress
    // comes through the meter.
    if (!engines.viewer->download({"grande.bin"}, (scratch.path / "descargas").string()).ok()) {
        throw std::runtime_error(std::string(name) + ": the download was refused");
    }
}

bool ended(const SessionMeter& meter) {
    // With no time to wait, this only asks whether a "closed" event has been recorded already.
    return meter.wait_for("closed", 0ms).has_value();
}

const char* json_bool(bool value) {
    return value ? "true" : "false";
}

void run_beside_tcp(const BesideTcpRow& row) {
    // The order of these locals matters when they are destroyed: the flow and the engines go
    // first, then the folder they read and write, and the link last. The link's device names are
    // fixed, so it must be gone before another run builds its own.
    SharedBottleneck link(home_link);
    TmpfsFolder scratch;
    write_file(scratch.path / "compartida" / "grande.bin", download_bytes);
    auto meter = std::make_shared<SessionMeter>();
    const auto engines = open_session(link, meter, scratch, row.name);
    const bool downloading = row.tcp == TcpDirection::download;
    // The flow takes the two ends in order and the address of the second. A download runs from
    // near to far, as the video does, and an upload the other way.
    BulkTcpFlow tcp(downloading ? link.near_side() : link.far_side(),
                    downloading ? link.far_side() : link.near_side(),
                    downloading ? SharedBottleneck::far_address : SharedBottleneck::near_address);
    // Started before the first tick, so our own download is already under way when the TCP flow
    // joins at 5 s.
    if (row.our_download) start_download(*engines, scratch, row.name);

    std::vector<std::uint64_t> tcp_bytes;
    std::vector<std::uint64_t> our_bytes;
    std::vector<double> tcp_round_trips_ms;
    std::uint32_t tcp_retransmitted = 0;
    const auto sent = send_video(engines->host, beside_tcp_run, [&](int tick) {
        if (tick == tick_at(tcp_from)) tcp.start();
        if (tick == tick_at(tcp_until)) {
            // Read before the flow is stopped, while its sender can still be asked.
            tcp_retransmitted = tcp.sender_view().retransmitted_segments;
            tcp.stop();
        }
        // Once the flow has had its first seconds to fill the queue.
        if (tick >= tick_at(tcp_from + 5s) && tick < tick_at(tcp_until)) {
            tcp_round_trips_ms.push_back(
                std::chrono::duration<double, std::milli>(tcp.sender_view().smoothed_round_trip).count());
        }
        // Both counters are sampled on every tick, even before the flow starts or when there is no
        // download of ours. Skipping a tick would shift the later samples and break the lookup by
        // time.
        tcp_bytes.push_back(tcp.bytes_received());
        our_bytes.push_back(meter->downloaded());
    });

    const VideoSeen video = video_between(sent, *meter, tcp_from, tcp_until);
    // The flow takes some seconds to fill the queue; then it stays full.
    const VideoSeen full_queue = video_between(sent, *meter, tcp_until - 10s, tcp_until);
    std::printf(
        "{\"link\": \"%s\", \"tcp_flow\": \"%s\", \"frames_per_second\": %.1f, \"frame_delay_ms_p50\": %.0f, "
        "\"frame_delay_ms_p95\": %.0f, \"frames_per_second_last_10s\": %.1f, "
        "\"frame_delay_ms_p50_last_10s\": %.0f, "
        "\"tcp_kBps\": %.0f, \"tcp_rtt_ms_p50\": %.0f, \"tcp_retransmitted_segments\": %u, ",
        row.name, downloading ? "download" : "upload", video.frames_per_second, video.delay_ms_p50,
        video.delay_ms_p95, full_queue.frames_per_second, full_queue.delay_ms_p50,
        kilobytes_per_second(tcp_bytes, tcp_from, tcp_until), percentile(tcp_round_trips_ms, 0.5),
        tcp_retransmitted);
    // The JSON object is still open here, so this field can be left out; the next print closes it.
    if (row.our_download) {
        std::printf("\"download_kBps_last_10s\": %.0f, ",
                    kilobytes_per_second(our_bytes, tcp_until - 10s, tcp_until));
    }
    std::printf("\"session_ended\": %s}\n", json_bool(ended(*meter)));
    // Pushes the finished row out now, so it is not lost if a later run throws.
    std::fflush(stdout);
}

// Video and the viewer's download on the home link from the session's start
// for `length`, while the path changes as `changes` say.
struct PathChangeRun {
    std::map<std::uint64_t, Clock::time_point> sent;
    // Shared with the engines, so the recorded arrivals can still be read after the session and
    // the link are gone.
    std::shared_ptr<SessionMeter> meter = std::make_shared<SessionMeter>();
    std::vector<std::uint64_t> our_bytes;  // downloaded, once a tick
    bool ended = false;
};

PathChangeRun run_path_changes(const char* name, std::span<const PathChange> changes,
                               std::chrono::seconds length) {
    SharedBottleneck link(home_link);
    TmpfsFolder scratch;
    write_file(scratch.path / "compartida" / "grande.bin", download_bytes);
    PathChangeRun run;
    const auto engines = open_session(link, run.meter, scratch, name);
    start_download(*engines, scratch, name);
    run.sent = send_video(engines->host, length, [&](int tick) {
        for (const PathChange& change : changes) {
            // The change is made before this tick's frame is sent, so that frame is the first to
            // meet the new delay.
            if (tick == tick_at(change.at)) link.set_one_way_delay(change.one_way);
        }
        run.our_bytes.push_back(run.meter->downloaded());
    });
    // Taken before `engines` is destroyed on return, so it tells about the run and not about the
    // teardown.
    run.ended = ended(*run.meter);
    return run;
}

void run_round_trip_growth() {
    const PathChange growth{growth_at, grown_one_way};
    const PathChangeRun run = run_path_changes(growth_row, {&growth, 1}, growth_run);
    const auto& [sent, meter, our_bytes, session_ended] = run;
    // The windows are 5 to 15 s and 25 to 35 s. The 10 s right after the change are left out,
    // while the session adapts to the longer round trip.
    const VideoSeen before = video_between(sent, *meter, growth_at - 10s, growth_at);
    const VideoSeen after = video_between(sent, *meter, growth_at + 10s, growth_at + 20s);
    std::printf(
        "{\"link\": \"%s\", \"download_kBps_last_10s_before\": %.0f, \"download_kBps_10_to_20s_after\": "
        "%.0f, "
        "\"frames_per_second_before\": %.1f, \"frame_delay_ms_p50_before\": %.0f, "
        "\"frames_per_second_10_to_20s_after\": %.1f, \"frame_delay_ms_p50_10_to_20s_after\": %.0f, "
        "\"session_ended\": %s}\n",
        growth_row, kilobytes_per_second(our_bytes, growth_at - 10s, growth_at),
        kilobytes_per_second(our_bytes, growth_at + 10s, growth_at + 20s), before.frames_per_second,
        before.delay_ms_p50, after.frames_per_second, after.delay_ms_p50, json_bool(session_ended));
    std::fflush(stdout);
}

void run_queueing_after_path_changes() {
    const PathChangeRun run = run_path_changes(queueing_row, queueing_changes, queueing_run);
    std::printf("{\"link\": \"%s\", ", queueing_row);
    // Starts false if the session ended, and can only turn from true to false as the windows are
    // checked.
    bool holds = !run.ended;
    // Walks the same table that drove the run, so each window is judged against the delay that was
    // in force then.
    for (const PathChange& change : queueing_changes) {
        const VideoSeen video =
            video_between(run.sent, *run.meter, change.at + settled_from, change.at + settled_until);
        const double round_trip_ms = std::chrono::duration<double, std::milli>(2 * change.one_way).count();
        // After the growth this is 600 + 300 = 900 ms, and after the return 40 + 300 = 340 ms.
        const double bound_ms = round_trip_ms + static_cast<double>(most_above_round_trip.count());
        // The lower limit makes a negative median fail the row instead of passing as a very short
        // delay.
        holds = holds && video.delay_ms_p50 >= 0 && video.delay_ms_p50 <= bound_ms;
        // The round trip becomes part of the field names, such as `rtt_600ms_...` and
        // `rtt_40ms_...`, which keeps the two windows apart in one object.
        const long long to_ms = static_cast<long long>(round_trip_ms);
        std::printf(
            "\"rtt_%lldms_frame_delay_ms_p50_15_to_25s_after\": %.0f, \"rtt_%lldms_frame_delay_bound_ms\": "
            "%.0f, "
            "\"rtt_%lldms_frames_per_second_15_to_25s_after\": %.1f, "
            "\"rtt_%lldms_download_kBps_15_to_25s_after\": %.0f, ",
            to_ms, video.delay_ms_p50, to_ms, bound_ms, to_ms, video.frames_per_second, to_ms,
            kilobytes_per_second(run.our_bytes, change.at + settled_from, change.at + settled_until));
    }
    std::printf("\"session_ended\": %s, \"holds\": %s}\n", json_bool(run.ended), json_bool(holds));
    std::fflush(stdout);
}

// Our download's and the other flows' kB/s over the flows' last 10 s.
struct BesideFlowsSeen {
    double our_kBps;
    double flows_kBps;
    double flow_rtt_ms_p50;  // of the first flow
    bool ended;
};

// Sends no video, so it uses the bare tick loop. The flows exist from the start but begin at 5 s,
// which gives our download the link to itself first; the rates come from 20 to 30 s.
BesideFlowsSeen run_download_beside_flows(const BesideFlowsRow& row) {
    SharedBottleneck link(row.link);
    TmpfsFolder scratch;
    write_file(scratch.path / "compartida" / "grande.bin", download_bytes);
    auto meter = std::make_shared<SessionMeter>();
    const auto engines = open_session(link, meter, scratch, row.name);
    const bool downloading = row.tcp == TcpDirection::download;
    std::vector<std::unique_ptr<BulkTcpFlow>> flows;
    for (int i = 0; i < row.flows; ++i) {
        flows.push_back(std::make_unique<BulkTcpFlow>(
            downloading ? link.near_side() : link.far_side(),
            downloading ? link.far_side() : link.near_side(),
            downloading ? SharedBottleneck::far_address : SharedBottleneck::near_address));
    }
    start_download(*engines, scratch, row.name);

    std::vector<std::uint64_t> flow_bytes;
    std::vector<std::uint64_t> our_bytes;
    std::vector<double> flow_round_trips_ms;
    tick_for(flows_until, [&](int tick) {
        if (tick == tick_at(flows_from)) {
            for (const auto& flow : flows) flow->start();
        }
        if (tick >= tick_at(flows_measured_from) && tick < tick_at(flows_until)) {
            // Only the first flow is asked. Flows in the same direction wait in the same queue, so
            // it stands for the others.
            flow_round_trips_ms.push_back(
                std::chrono::duration<double, std::milli>(flows.front()->sender_view().smoothed_round_trip)
                    .count());
        }
        // The flows are added up into one counter, so the reported rate is their total and not a
        // rate for each.
        std::uint64_t bytes = 0;
        for (const auto& flow : flows) bytes += flow->bytes_received();
        flow_bytes.push_back(bytes);
        our_bytes.push_back(meter->downloaded());
    });
    // The flows run through the last tick, because the measured window closes on that tick's
    // sample.
    for (const auto& flow : flows) flow->stop();
    return {kilobytes_per_second(our_bytes, flows_measured_from, flows_until),
            kilobytes_per_second(flow_bytes, flows_measured_from, flows_until),
            percentile(flow_round_trips_ms, 0.5), ended(*meter)};
}

// Gives the raw link rate in the unit the samples use: 10,000,000 bit/s is 1,250 kB/s. Packet
// headers are not taken off, so payload alone stays below it.
double link_kBps(const SharedBottleneck::Direction& direction) {
    return static_cast<double>(direction.rate_bps) / 8 / 1000;
}

void run_download_beside_four_downloads() {
    const BesideFlowsSeen seen = run_download_beside_flows(four_downloads_row);
    // With a bound of 0.40 our download may take up to 500 of the 1,250 kB/s. An even split among
    // five flows would be 0.20.
    const double share = seen.our_kBps / link_kBps(four_downloads_row.link.near_to_far);
    std::printf(
        "{\"link\": \"%s\", \"download_kBps\": %.0f, \"download_vs_link\": %.3f, "
        "\"download_vs_link_bound\": %.2f, \"tcp_flows\": %d, \"tcp_flows_kBps_total\": %.0f, "
        "\"tcp_rtt_ms_p50\": %.0f, \"session_ended\": %s, \"holds\": %s}\n",
        four_downloads_row.name, seen.our_kBps, share, most_beside_four, four_downloads_row.flows,
        seen.flows_kBps, seen.flow_rtt_ms_p50, json_bool(seen.ended),
        json_bool(!seen.ended && share <= most_beside_four));
    std::fflush(stdout);
}

void run_download_beside_upload() {
    const BesideFlowsSeen seen = run_download_beside_flows(upload_row);
    // The direction is 1 Mbit/s, or 125 kB/s, so the upload has to reach 62.5 kB/s. Reading
    // `far_to_near` relies on this row's link setting it, which the home link does not.
    const double bound_kBps = least_for_upload * link_kBps(*upload_row.link.far_to_near);
    std::printf(
        "{\"link\": \"%s\", \"tcp_upload_kBps\": %.1f, \"tcp_upload_bound_kBps\": %.1f, "
        "\"tcp_rtt_ms_p50\": %.0f, \"download_kBps\": %.0f, \"session_ended\": %s, \"holds\": %s}\n",
        upload_row.name, seen.flows_kBps, bound_kBps, seen.flow_rtt_ms_p50, seen.our_kBps,
        json_bool(seen.ended), json_bool(!seen.ended && seen.flows_kBps >= bound_kBps));
    std::fflush(stdout);
}

void run_video_beside_download() {
    SharedBottleneck link(home_link);
    TmpfsFolder scratch;
    write_file(scratch.path / "compartida" / "grande.bin", download_bytes);
    auto meter = std::make_shared<SessionMeter>();
    const auto engines = open_session(link, meter, scratch, beside_download_row);
    start_download(*engines, scratch, beside_download_row);

    std::vector<std::uint64_t> our_bytes;
    // The run ends where the window does, at 25 s, and the closing tick supplies the last sample
    // the rate below needs.
    const auto sent = send_video(engines->host, beside_download_until,
                                 [&](int) { our_bytes.push_back(meter->downloaded()); });

    const VideoSeen video = video_between(sent, *meter, beside_download_from, beside_download_until);
    const double download_kBps = kilobytes_per_second(our_bytes, beside_download_from, beside_download_until);
    std::printf(
        "{\"link\": \"%s\", \"frames_per_second\": %.1f, \"frame_delay_ms_p50\": %.0f, "
        "\"frame_delay_ms_p95\": %.0f, \"download_kBps\": %.0f, \"download_vs_link\": %.2f, "
        "\"session_ended\": %s}\n",
        beside_download_row, video.frames_per_second, video.delay_ms_p50, video.delay_ms_p95, download_kBps,
        download_kBps / link_kBps(home_link.near_to_far), json_bool(ended(*meter)));
    std::fflush(stdout);
}

}  // namespace

void run_shared_bottleneck_rows(const std::string& only) {
    const auto chosen = [&](const char* name) {
        // Any part of a name selects it, and one text can select several rows: "beside_tcp_upload"
        // runs two of the video rows and the last row below. An empty text matches every name.
        return std::string_view(name).find(only) != std::string_view::npos;
    };
    // Rows run one after another, each on a link of its own, so no queue or flow carries over. An
    // exception from one row stops those after it.
    for (const BesideTcpRow& row : beside_tcp_rows) {
        if (chosen(row.name)) run_beside_tcp(row);
    }
    if (chosen(growth_row)) run_round_trip_growth();
    if (chosen(beside_download_row)) run_video_beside_download();
    if (chosen(queueing_row)) run_queueing_after_path_changes();
    if (chosen(four_downloads_row.name)) run_download_beside_four_downloads();
    if (chosen(upload_row.name)) run_download_beside_upload();
}

}  // namespace ov::bench
