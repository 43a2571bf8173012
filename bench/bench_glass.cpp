// Glass-to-glass latency of the whole video path at 1080p:
// screen capture of a private Xvfb → encoder → engine host → local
// signalling server → engine viewer → decoder → display sink painting on the
// viewer's own Xvfb; the host here, the viewer and the server each in a
// process of their own, on a private loopback network. A client (a process
// of its own too) paints numbered pictures on the host's screen; the viewer
// reads each number back from the decoded picture, which ties every painted
// picture to the instant it was drawn as well as to its capture. Then the
// same with the synthetic picture in place of capture, both at 30 frames a
// second with H.264 at 8 Mb/s. Last the host service's own choices (its
// capture rate, the codec it takes for a viewer that offers both, its bit
// rate) on a screen whose every pixel changes 60 times a second: the client
// paints a moving picture, which the viewer draws again to measure the
// decoded picture's luma PSNR twice a second. The host service's run comes
// twice: shown over the viewer's whole screen, at the picture's own size,
// and in a window of the session window's default size (1280 × 820), where
// the picture is shown scaled.
//
// Prints one JSON line per source: glass_ms_p50/p95 (capture instant to the
// end of the viewer's paint), drawn_ms_p50/p95 (the client's drawing to the
// end of the paint, which adds the wait until the capture takes the
// drawing; the synthetic source draws its picture at its capture instant),
// host_cpu_cores and viewer_cpu_cores (CPU time of each process per second
// of video, the viewer's without its PSNR measurement),
// fps_painted (pictures the client drew a second), fps_delivered (pictures
// the viewer painted a second), psnr_db (the moving picture only), the
// frames measured and the medians of each stage, for finding where the time
// goes. Between the first two, the ffmpeg command line's CPU time for the
// screen run's capture and encode, as a reference.
// Argument: seconds of video measured per source (default 10).

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QSize>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/host/session_video.hpp"
#include "app/host/stored_host_settings.hpp"
#include "kit/codec/video_encoder.hpp"
#include "kit/frames/host_clock.hpp"
#include "testing/engines/local_host.hpp"
#include "testing/glass/glass_host.hpp"
#include "testing/glass/glass_viewer.hpp"
#include "testing/glass/moving_picture.hpp"
#include "testing/glass/number_painter.hpp"
#include "testing/netns/private_loopback.hpp"
#include "testing/peers/server_process.hpp"
#include "testing/peers/viewer_process.hpp"
#include "tests/kit/support/xvfb_server.hpp"

namespace {

using namespace ov;
using namespace std::chrono_literals;

constexpr std::int32_t kWidth = 1920;
constexpr std::int32_t kHeight = 1080;
constexpr std::int64_t kFps = 30;
constexpr std::int64_t kBitrate = 8'000'000;
constexpr auto kWarmUp = 1s;
// Numbered pictures come at a period no multiple of the capture period:
// every phase between drawing and the next capture tick is sampled.
constexpr auto kNumberPeriod = 37ms;
// The moving picture changes as often as the host service captures.
constexpr auto kMovingPeriod = std::chrono::nanoseconds(1'000'000'000 / app::sessionCaptureFps);
// Moving pictures whose PSNR the viewer measures: one in this many.
constexpr std::uint32_t kPsnrEvery = 30;
// The session window's default size, in which a 1080p picture is shown scaled.
constexpr QSize kSessionWindow(1280, 820);
// Long enough for the last frame on its way to be painted.
constexpr auto kSettle = 500ms;

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
    return values[std::max<std::size_t>(rank, 1) - 1];
}

double millis(std::uint64_t from, std::uint64_t to) {
    return (static_cast<double>(to) - static_cast<double>(from)) / 1e6;
}

std::uint64_t cpu_ns(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000ULL +
           static_cast<std::uint64_t>(now.tv_nsec);
}

std::uint64_t process_cpu_ns() {
    return cpu_ns(CLOCK_PROCESS_CPUTIME_ID);
}

// One run of the client's painting: picture 1, 2, ... every `period` until
// "stop", then "drawn <number> <instant>" for each and "end".
template <typename Painter>
void paint_until_stopped(Painter& painter, std::chrono::nanoseconds period, testing::Channel& channel) {
    std::vector<std::uint64_t> drawn;
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        painter.paint(static_cast<std::uint32_t>(drawn.size() + 1));
        drawn.push_back(kit::HostClock::now());
        // A painter that fell behind goes on from now instead of catching up in a burst.
        const auto now = std::chrono::steady_clock::now();
        next = std::max(next + period, now);
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now);
        pollfd stop{channel.fd(), POLLIN, 0};
        if (poll(&stop, 1, static_cast<int>(std::max<std::int64_t>(wait.count(), 0))) > 0) break;
    }
    if (channel.receive() != "stop") throw std::runtime_error("the painter expected stop");
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        channel.send("drawn " + std::to_string(i + 1) + " " + std::to_string(drawn[i]));
    }
    channel.send("end");
}

// The client's process: a run of painting for every "start", until "done".
template <typename Painter>
int run_painter(const std::string& x_display, std::chrono::nanoseconds period, testing::Channel& channel) {
    const auto painter = Painter::open(x_display);
    if (!painter) throw std::runtime_error("the painter cannot reach " + x_display);
    painter->paint(0);
    for (std::string command = channel.receive(); command != "done"; command = channel.receive()) {
        if (command != "start") throw std::runtime_error("the painter expected start");
        paint_until_stopped(*painter, period, channel);
    }
    return 0;
}

// The drawing instant of each picture number, once the painter has stopped.
std::map<std::uint32_t, std::uint64_t> stop_painter(testing::PeerProcess& painter) {
    painter.channel().send("stop");
    std::map<std::uint32_t, std::uint64_t> drawn;
    for (;;) {
        std::istringstream words(painter.channel().receive());
        std::string kind;
        std::uint32_t number = 0;
        std::uint64_t instant = 0;
        words >> kind;
        if (kind == "end") return drawn;
        if (!(words >> number >> instant)) throw std::runtime_error("the painter sent nonsense");
        drawn[number] = instant;
    }
}

struct Painted {
    std::uint64_t sequence = 0;
    std::optional<std::uint32_t> number;
    std::uint64_t captured = 0;
    std::uint64_t arrived = 0;
    std::uint64_t decoded = 0;
    std::uint64_t painted = 0;
};

Painted parse_painted(const std::string& line) {
    std::istringstream words(line);
    Painted painted;
    std::string number;
    if (!(words >> painted.sequence >> number >> painted.captured >> painted.arrived >> painted.decoded >>
          painted.painted)) {
        throw std::runtime_error("the viewer sent nonsense: " + line);
    }
    if (number != "-") painted.number = static_cast<std::uint32_t>(std::stoul(number));
    return painted;
}

// What the host knows of each frame it sent, by sequence.
struct Sent {
    std::uint64_t encoded = 0;
    std::uint64_t sent = 0;
};

class HostLog {
public:
    void add(std::uint64_t sequence, Sent sent) {
        std::lock_guard lock(mutex_);
        frames_[sequence] = sent;
    }
    std::optional<Sent> find(std::uint64_t sequence) const {
        std::lock_guard lock(mutex_);
        const auto found = frames_.find(sequence);
        if (found == frames_.end()) return std::nullopt;
        return found->second;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::uint64_t, Sent> frames_;
};

// What one run measures: a source encoded as asked, and the painter whose
// pictures it shows (none for the synthetic picture).
struct RunPlan {
    const char* name;
    kit::FrameSource source;
    std::int64_t fps;
    kit::VideoCodec codec;
    std::int64_t bitrate;
    testing::PeerProcess* painter;
};

// CPU time of the viewer's process per second, from its first and last
// "cpu <instant> <cpu ns>" reports inside [start, end].
double viewer_cores(const std::vector<std::string>& reports, std::uint64_t start, std::uint64_t end) {
    std::optional<std::pair<std::uint64_t, std::uint64_t>> first, last;
    for (const std::string& line : reports) {
        std::istringstream words(line);
        std::uint64_t instant = 0, cpu = 0;
        if (!(words >> instant >> cpu)) throw std::runtime_error("the viewer sent nonsense: " + line);
        if (instant < start || instant > end) continue;
        if (!first) first = {instant, cpu};
        last = {instant, cpu};
    }
    if (!first || last->first == first->first) return NAN;
    return static_cast<double>(last->second - first->second) /
           static_cast<double>(last->first - first->first);
}

// A figure for the JSON line: null where there is none.
std::string figure(double value, int decimals) {
    if (std::isnan(value)) return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

double mean_of(const std::vector<std::string>& reports) {
    double sum = 0;
    for (const std::string& line : reports) sum += std::stod(line);
    return reports.empty() ? NAN : sum / static_cast<double>(reports.size());
}

// CPU time the viewer's process spent measuring PSNR for the benchmark: not the viewer's work.
std::atomic<std::uint64_t> psnr_cpu_ns{0};

// Reports the viewer's CPU time with every paint, and the PSNR of every
// kPsnrEvery-th moving picture it decodes; shows the pictures in a window of
// `window`, or over the whole screen when it is empty.
testing::GlassViewerOptions measuring_viewer(bool moving_picture, QSize window = {}) {
    testing::GlassViewerOptions options;
    options.window = window;
    options.after_paint = [](const testing::PaintedFrame& frame, testing::ViewerChild& child) {
        child.report("cpu " + std::to_string(frame.painted) + " " +
                     std::to_string(process_cpu_ns() - psnr_cpu_ns.load()));
    };
    if (moving_picture) {
        options.after_decode = [](const kit::DecodedFrame& decoded, const testing::PaintedFrame& frame,
                                  testing::ViewerChild& child) {
            if (!frame.number || *frame.number % kPsnrEvery != 0) return;
            const std::uint64_t start = cpu_ns(CLOCK_THREAD_CPUTIME_ID);
            const double psnr = testing::moving_picture_psnr(*frame.number, decoded.pixelBuffer);
            psnr_cpu_ns += cpu_ns(CLOCK_THREAD_CPUTIME_ID) - start;
            child.report("psnr " + std::to_string(psnr));
        };
    }
    return options;
}

// One run, with the server and the viewer each in a process of their own.
struct SourceRun {
    explicit SourceRun(testing::GlassViewerOptions options)
        : viewer({}, [options = std::move(options)](testing::ViewerChild& child) {
              return testing::run_glass_viewer(child, options);
          }) {}

    void run(const RunPlan& plan, std::chrono::seconds length) {
        testing::PeerProcess* painter = plan.painter;
        testing::LocalHost host(server.fixture());
        HostLog log;
        testing::GlassHost glass_host(host, [&log](const kit::EncodedFrame& frame, bool sent) {
            if (sent) log.add(frame.sequence, {frame.encodedTime, kit::HostClock::now()});
        });
        viewer.connect(host, false);
        glass_host.start(plan.source, plan.codec, plan.bitrate);
        if (painter != nullptr) painter->channel().send("start");
        std::this_thread::sleep_for(kWarmUp);
        const std::uint64_t cpu_start = process_cpu_ns();
        const std::uint64_t start = kit::HostClock::now();
        std::this_thread::sleep_for(length);
        const std::uint64_t cpu_end = process_cpu_ns();
        const std::uint64_t end = kit::HostClock::now();
        const std::map<std::uint32_t, std::uint64_t> drawn =
            painter != nullptr ? stop_painter(*painter) : std::map<std::uint32_t, std::uint64_t>{};
        std::this_thread::sleep_for(kSettle);
        glass_host.stop();

        std::vector<double> glass, drawn_ms, encode, network, decode, paint;
        std::map<std::uint32_t, bool> numbers_seen;
        std::size_t unreadable = 0;
        std::size_t painted_in_time = 0;
        for (const std::string& line : viewer.take_reports("painted")) {
            const Painted frame = parse_painted(line);
            if (frame.painted >= start && frame.painted <= end) ++painted_in_time;
            if (frame.captured < start || frame.captured > end) continue;
            glass.push_back(millis(frame.captured, frame.painted));
            decode.push_back(millis(frame.arrived, frame.decoded));
            paint.push_back(millis(frame.decoded, frame.painted));
            if (const auto sent = log.find(frame.sequence)) {
                encode.push_back(millis(frame.captured, sent->encoded));
                network.push_back(millis(sent->sent, frame.arrived));
            }
            if (painter == nullptr) {
                drawn_ms.push_back(glass.back());
                continue;
            }
            if (!frame.number) {
                ++unreadable;
                continue;
            }
            // The first picture painted with a number shows it first.
            const auto at = drawn.find(*frame.number);
            if (at == drawn.end() || numbers_seen[*frame.number]) continue;
            numbers_seen[*frame.number] = true;
            drawn_ms.push_back(millis(at->second, frame.painted));
        }
        if (glass.empty()) throw std::runtime_error("no picture was painted");
        const std::size_t drawn_in_time = static_cast<std::size_t>(std::count_if(
            drawn.begin(), drawn.end(), [&](const auto& d) { return d.second >= start && d.second <= end; }));
        const double seconds = static_cast<double>(end - start) / 1e9;
        std::printf(
            "{\"name\":\"%s\",\"codec\":\"%s\",\"width\":%d,\"height\":%d,\"fps\":%lld,\"bitrate\":%lld,"
            "\"frames\":%zu,\"unreadable\":%zu,\"fps_painted\":%.1f,\"fps_delivered\":%.1f,"
            "\"glass_ms_p50\":%.2f,\"glass_ms_p95\":%.2f,\"drawn_ms_p50\":%.2f,\"drawn_ms_p95\":%.2f,"
            "\"host_cpu_cores\":%.3f,\"viewer_cpu_cores\":%s,\"psnr_db\":%s,"
            "\"capture_to_encoded_ms_p50\":%.2f,\"sent_to_arrived_ms_p50\":%.2f,\"decode_ms_p50\":%.2f,"
            "\"paint_ms_p50\":%.2f}\n",
            plan.name, std::string(kit::rawValue(plan.codec)).c_str(), kWidth, kHeight,
            static_cast<long long>(plan.fps), static_cast<long long>(plan.bitrate), glass.size(), unreadable,
            painter != nullptr ? static_cast<double>(drawn_in_time) / seconds : static_cast<double>(plan.fps),
            static_cast<double>(painted_in_time) / seconds, percentile(glass, 0.5), percentile(glass, 0.95),
            percentile(drawn_ms, 0.5), percentile(drawn_ms, 0.95),
            static_cast<double>(cpu_end - cpu_start) / 1e9 / seconds,
            figure(viewer_cores(viewer.take_reports("cpu"), start, end), 3).c_str(),
            figure(mean_of(viewer.take_reports("psnr")), 2).c_str(), percentile(encode, 0.5),
            percentile(network, 0.5), percentile(decode, 0.5), percentile(paint, 0.5));
    }

    testing::ServerProcess server;
    testing::ViewerProcess viewer;
};

// The reference for the screen run: the ffmpeg command line grabbing the
// same screen at the same rate into libx264 (ultrafast, zero latency, 12
// Mb/s) while the client paints; prints its CPU time per second.
void run_ffmpeg_reference(const std::string& x_display, testing::PeerProcess& painter,
                          std::chrono::seconds length) {
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const std::string rate = std::to_string(kFps);
    const char* const argv[] = {
        "ffmpeg",     "-hide_banner", "-loglevel",   "error",      "-f",       "x11grab",
        "-framerate", rate.c_str(),   "-video_size", size.c_str(), "-i",       x_display.c_str(),
        "-c:v",       "libx264",      "-preset",     "ultrafast",  "-tune",    "zerolatency",
        "-b:v",       "12M",          "-maxrate",    "12M",        "-bufsize", "6M",
        "-f",         "null",         "-",           nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
        throw std::runtime_error("ffmpeg cannot be started");
    }
    painter.channel().send("start");
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kWarmUp + length);
    kill(pid, SIGINT);  // ffmpeg's own way to finish
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stop_painter(painter);
    const auto cpu = [](timeval t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    std::printf(
        "{\"name\":\"ffmpeg-screen\",\"codec\":\"h264\",\"width\":%d,\"height\":%d,\"fps\":%lld,"
        "\"bitrate\":12000000,\"cpu_cores\":%.3f}\n",
        kWidth, kHeight, static_cast<long long>(kFps), (cpu(usage.ru_utime) + cpu(usage.ru_stime)) / seconds);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        const std::chrono::seconds length(argc > 1 ? std::stoul(argv[1]) : 10);
        if (length.count() == 0) throw std::invalid_argument("no seconds to measure");
        testing::enter_private_loopback();
        std::string error;
        const auto host_screen = kit::testing::XvfbServer::start(
            error, std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24");
        if (!host_screen) throw std::runtime_error("the host's Xvfb: " + error);
        setenv("DISPLAY", host_screen->display().c_str(), 1);
        // Every other process is forked before the host starts its runtime.
        const std::string display = host_screen->display();
        testing::PeerProcess numbers([&display](testing::Channel& channel) {
            return run_painter<testing::NumberPainter>(display, kNumberPeriod, channel);
        });
        testing::PeerProcess moving([&display](testing::Channel& channel) {
            return run_painter<testing::MovingPicturePainter>(display, kMovingPeriod, channel);
        });
        SourceRun screen(measuring_viewer(false));
        SourceRun synthetic(measuring_viewer(false));
        SourceRun host_service(measuring_viewer(true));
        SourceRun host_service_scaled(measuring_viewer(true, kSessionWindow));
        screen.run({"screen",
                    kit::CaptureSettings{.displayID = std::nullopt,
                                         .fps = kFps,
                                         .scale = 1.0,
                                         .showsCursor = false,
                                         .excludeOwnWindows = true},
                    kFps, kit::VideoCodec::h264, kBitrate, &numbers},
                   length);
        run_ffmpeg_reference(display, numbers, length);
        synthetic.run({"synthetic", kit::SyntheticSettings{kWidth, kHeight, kFps}, kFps,
                       kit::VideoCodec::h264, kBitrate, nullptr},
                      length);
        const kit::VideoCodec codec =
            app::sessionCodec({bindings::VideoCodec::hevc, bindings::VideoCodec::h264},
                              kit::VideoEncoder::hardwareAccelerated());
        const auto host_service_plan = [&](const char* name) {
            return RunPlan{.name = name,
                           .source = app::sessionCapture(std::nullopt),
                           .fps = app::sessionCaptureFps,
                           .codec = codec,
                           .bitrate = app::StoredHostSettings::defaultBitrate,
                           .painter = &moving};
        };
        host_service.run(host_service_plan("host-service"), length);
        host_service_scaled.run(host_service_plan("host-service-scaled"), length);
        for (testing::PeerProcess* painter : {&numbers, &moving}) {
            painter->channel().send("done");
            painter->finish();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_glass: %s\n", e.what());
        return 1;
    }
    return 0;
}
