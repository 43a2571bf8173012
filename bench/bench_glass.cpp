// Glass-to-glass latency of the whole video path at 1080p30 with H.264:
// screen capture of a private Xvfb → encoder → engine host → local
// signalling server → engine viewer → decoder → display sink painting on the
// viewer's own Xvfb; the host here, the viewer and the server each in a
// process of their own, on a private loopback network. A client (a process
// of its own too) paints numbered pictures on the host's screen; the viewer
// reads each number back from the decoded picture, which ties every painted
// picture to the instant it was drawn as well as to its capture. Then the
// same with the synthetic picture in place of capture.
//
// Prints one JSON line per source: glass_ms_p50/p95 (capture instant to the
// end of the viewer's paint), drawn_ms_p50/p95 (the client's drawing to the
// end of the paint, which adds the wait for the next capture tick; the
// synthetic source draws its picture at its capture instant), host_cpu_cores
// (CPU time of the host's process per second of video), the frames measured
// and the medians of each stage, for finding where the time goes.
// Argument: seconds of video measured per source (default 10).

#include <poll.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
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

#include "kit/frames/host_clock.hpp"
#include "testing/engines/local_host.hpp"
#include "testing/glass/glass_host.hpp"
#include "testing/glass/glass_viewer.hpp"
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
// Pictures come at a period no multiple of the capture period: every phase
// between drawing and the next capture tick is sampled.
constexpr auto kPaintPeriod = 37ms;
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

std::uint64_t process_cpu_ns() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000ULL +
           static_cast<std::uint64_t>(now.tv_nsec);
}

// The client's process: paints picture 1, 2, ... every kPaintPeriod from
// "start" until "stop", then answers with "drawn <number> <instant>" for
// each and "end".
int run_painter(const std::string& x_display, testing::Channel& channel) {
    const auto painter = testing::NumberPainter::open(x_display);
    if (!painter) throw std::runtime_error("the painter cannot reach " + x_display);
    painter->paint(0);
    if (channel.receive() != "start") throw std::runtime_error("the painter expected start");
    std::vector<std::uint64_t> drawn;
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        painter->paint(static_cast<std::uint32_t>(drawn.size() + 1));
        drawn.push_back(kit::HostClock::now());
        next += kPaintPeriod;
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(next - std::chrono::steady_clock::now());
        pollfd stop{channel.fd(), POLLIN, 0};
        if (poll(&stop, 1, static_cast<int>(std::max<std::int64_t>(wait.count(), 0))) > 0) break;
    }
    if (channel.receive() != "stop") throw std::runtime_error("the painter expected stop");
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        channel.send("drawn " + std::to_string(i + 1) + " " + std::to_string(drawn[i]));
    }
    channel.send("end");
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

// One source's run, with the server and the viewer each in a process of its own.
struct SourceRun {
    SourceRun() : viewer({}, [](testing::ViewerChild& child) { return testing::run_glass_viewer(child); }) {}

    void run(const kit::FrameSource& source, testing::PeerProcess* painter, std::chrono::seconds length) {
        testing::LocalHost host(server.fixture());
        HostLog log;
        testing::GlassHost glass_host(host, [&log](const kit::EncodedFrame& frame, bool sent) {
            if (sent) log.add(frame.sequence, {frame.encodedTime, kit::HostClock::now()});
        });
        viewer.connect(host, false);
        glass_host.start(source, kit::VideoCodec::h264, kBitrate);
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
        for (const std::string& line : viewer.take_reports("painted")) {
            const Painted frame = parse_painted(line);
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
        const double seconds = static_cast<double>(end - start) / 1e9;
        std::printf(
            "{\"name\":\"%s\",\"codec\":\"h264\",\"width\":%d,\"height\":%d,\"fps\":%lld,\"frames\":%zu,"
            "\"unreadable\":%zu,\"glass_ms_p50\":%.2f,\"glass_ms_p95\":%.2f,\"drawn_ms_p50\":%.2f,"
            "\"drawn_ms_p95\":%.2f,\"host_cpu_cores\":%.3f,\"capture_to_encoded_ms_p50\":%.2f,"
            "\"sent_to_arrived_ms_p50\":%.2f,\"decode_ms_p50\":%.2f,\"paint_ms_p50\":%.2f}\n",
            painter != nullptr ? "screen" : "synthetic", kWidth, kHeight, static_cast<long long>(kFps),
            glass.size(), unreadable, percentile(glass, 0.5), percentile(glass, 0.95),
            percentile(drawn_ms, 0.5), percentile(drawn_ms, 0.95),
            static_cast<double>(cpu_end - cpu_start) / 1e9 / seconds, percentile(encode, 0.5),
            percentile(network, 0.5), percentile(decode, 0.5), percentile(paint, 0.5));
    }

    testing::ServerProcess server;
    testing::ViewerProcess viewer;
};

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
        testing::PeerProcess painter([display = host_screen->display()](testing::Channel& channel) {
            return run_painter(display, channel);
        });
        SourceRun screen;
        SourceRun synthetic;
        screen.run(kit::CaptureSettings{.displayID = std::nullopt,
                                        .fps = kFps,
                                        .scale = 1.0,
                                        .showsCursor = false,
                                        .excludeOwnWindows = true},
                   &painter, length);
        synthetic.run(kit::SyntheticSettings{kWidth, kHeight, kFps}, nullptr, length);
        painter.finish();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_glass: %s\n", e.what());
        return 1;
    }
    return 0;
}
