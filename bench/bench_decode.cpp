// Per-frame decode time of the kit's video decoder on a 30 fps stream of
// the synthetic picture, 1920 × 1080 unless a width and a height are given
// (the kit's encoder at 12 Mb/s at 1080p, as many bits per sample at other
// sizes), next to the ffmpeg command line decoding the same stream with the
// same decoder settings (low delay, slice threads) in the same run, and the
// display sink's upload and paint time for each decoded picture. Prints one JSON line per codec:
// decode_ms_p50/p95 (one decode call, the picture delivered),
// decode_cpu_ms_per_frame and decode_faults_per_frame (the process's CPU
// time, user and system, and its page faults during the decode calls; pin
// the program to one CPU with taskset to count one thread's work),
// ffmpeg_ms_per_frame (the command line's wall time per frame), vs_ffmpeg
// (our mean time per frame divided by the command line's) and
// display_ms_p95 (a picture handed to the sink until it is painted) and
// slice_check_us_p50 (the check of a frame's slices against the sets in
// force, which every decode runs first).
// Shows the sink on $DISPLAY when there is one, else on Qt's offscreen
// platform; OV_BENCH_DISPLAY=opengl or raster picks the sink's renderer
// instead of letting it choose (OpenGL on a graphics processor, else raster).
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "bench/synthetic_stream.hpp"
#include "kit/codec/frame_unpacking.hpp"
#include "kit/codec/slice_headers.hpp"
#include "kit/codec/video_decoder.hpp"
#include "kit/codec/video_encoder.hpp"
#include "kit/display/frame_sink.hpp"
#include "kit/queue/serial_queue.hpp"

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QWindow>

namespace ov::kit {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFps = 30;
constexpr std::int64_t kBitrate1080p = 12'000'000;
constexpr int kFrames = 300;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(static_cast<double>(values.size() - 1) * p)];
}

struct Usage {
    double cpuMs = 0;
    double faults = 0;
};

Usage usageNow() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](timeval t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return {ms(usage.ru_utime) + ms(usage.ru_stime), static_cast<double>(usage.ru_minflt + usage.ru_majflt)};
}

double mean(const std::vector<double>& values) {
    double sum = 0;
    for (const double v : values) sum += v;
    return sum / static_cast<double>(values.size());
}

std::vector<EncodedFrame> encodeStream(VideoCodec codec, int width, int height) {
    const std::int64_t bitrate = kBitrate1080p * width / 1920 * height / 1080;
    return encodeSyntheticStream({codec, width, height, kFps, bitrate, 10.0}, kFrames);
}

// Paints the sink at once and waits until the picture is drawn: with
// OpenGL, until the GL commands of the upload and the draw have completed.
void paintNow(FrameSink& sink) {
    auto* gl = sink.findChild<QOpenGLWidget*>();
    if (gl == nullptr) {
        sink.repaint();
        return;
    }
    gl->repaint();
    gl->makeCurrent();
    gl->context()->functions()->glFinish();
    gl->doneCurrent();
}

struct OurResult {
    std::vector<double> decodeMs;
    std::vector<double> displayMs;
    Usage decodeUsage;  // summed over the decode calls
};

OurResult runOurs(const std::vector<EncodedFrame>& stream, FrameSink& sink) {
    // Decoding on a thread of its own, as the viewer's receiver does: the
    // heap its pictures come from is not the main thread's.
    SerialQueue decoding("orvane.receive");
    VideoDecoder decoder;
    PixelBuffer picture;
    decoder.setOnFrame([&](const DecodedFrame& frame) { picture = frame.pixelBuffer; });
    OurResult result;
    for (const EncodedFrame& frame : stream) {
        const Usage before = usageNow();
        const auto start = Clock::now();
        decoding.sync([&] { decoder.decode(frame); });
        result.decodeMs.push_back(msSince(start));
        const Usage after = usageNow();
        result.decodeUsage.cpuMs += after.cpuMs - before.cpuMs;
        result.decodeUsage.faults += after.faults - before.faults;

        const auto shown = Clock::now();
        sink.enqueue(picture);
        QCoreApplication::sendPostedEvents(&sink);
        paintNow(sink);
        result.displayMs.push_back(msSince(shown));
    }
    return result;
}

// The median time of the slice check of a frame, each frame checked many
// times over.
double sliceCheckUsP50(const std::vector<EncodedFrame>& stream) {
    constexpr int kRepeats = 50;
    std::vector<double> us;
    std::optional<SliceLayout> layout;
    bool fits = true;
    for (const EncodedFrame& frame : stream) {
        if (frame.isKeyframe) layout = sliceLayoutOf(frame.codec, frame.parameterSets);
        if (!layout) return -1;
        const auto units = lengthPrefixedUnits(frame.data.view(), 64);
        const auto start = Clock::now();
        for (int i = 0; i < kRepeats; ++i) fits = slicesFitLayout(*layout, units) && fits;
        us.push_back(msSince(start) * 1e3 / kRepeats);
    }
    return fits ? percentile(us, 0.5) : -1;
}

// The stream as a decoder reads it from a file: Annex B, parameter sets before each keyframe.
std::vector<std::uint8_t> annexB(const std::vector<EncodedFrame>& stream) {
    std::vector<std::uint8_t> bytes;
    const auto append = [&](std::span<const std::uint8_t> nal) {
        bytes.insert(bytes.end(), {0, 0, 0, 1});
        bytes.insert(bytes.end(), nal.begin(), nal.end());
    };
    for (const EncodedFrame& frame : stream) {
        for (const SharedBytes& set : frame.parameterSets) append(set.view());
        auto data = frame.data.view();
        while (data.size() >= 4) {
            const std::size_t length = (std::size_t{data[0]} << 24) | (std::size_t{data[1]} << 16) |
                                       (std::size_t{data[2]} << 8) | data[3];
            append(data.subspan(4, length));
            data = data.subspan(4 + length);
        }
    }
    return bytes;
}

// Wall time per frame of `ffmpeg` decoding the same stream with the same decoder settings.
double runFfmpeg(VideoCodec codec, const std::vector<EncodedFrame>& stream) {
    const std::vector<std::uint8_t> bytes = annexB(stream);
    const char* format = codec == VideoCodec::hevc ? "hevc" : "h264";
    const std::vector<const char*> argv{
        "ffmpeg", "-hide_banner", "-loglevel", "error", "-threads", "0",  "-thread_type",
        "slice",  "-flags",       "low_delay", "-f",    format,     "-i", "-",
        "-f",     "null",         "-",         nullptr};
    int input[2];
    if (pipe(input) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(input[0], STDIN_FILENO);
        close(input[0]);
        close(input[1]);
        execvp("ffmpeg", const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    close(input[0]);
    signal(SIGPIPE, SIG_IGN);
    const auto start = Clock::now();
    const std::uint8_t* at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = write(input[1], at, left);
        if (n <= 0) break;
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    close(input[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (left > 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return msSince(start) / static_cast<double>(stream.size());
}

}  // namespace
}  // namespace ov::kit

int main(int argc, char** argv) {
    using namespace ov::kit;
    av_log_set_level(AV_LOG_ERROR);
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const int width = argc > 2 ? std::atoi(argv[1]) : 1920;
    const int height = argc > 2 ? std::atoi(argv[2]) : 1080;
    const QByteArray chosen = qgetenv("OV_BENCH_DISPLAY");
    FrameSink sink(nullptr, chosen == "opengl"   ? FrameSink::Renderer::openGl
                            : chosen == "raster" ? FrameSink::Renderer::raster
                                                 : FrameSink::Renderer::automatic);
    sink.resize(width / 2, height / 2);
    sink.show();
    // Nothing paints before the window system shows the window.
    const auto shownAt = Clock::now();
    while (!sink.windowHandle()->isExposed() && msSince(shownAt) < 5000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    std::fprintf(stderr, "display: %s on %s\n", sink.usesOpenGl() ? "OpenGL" : "raster",
                 qPrintable(QGuiApplication::platformName()));

    for (const VideoCodec codec : {VideoCodec::h264, VideoCodec::hevc}) {
        const std::vector<EncodedFrame> stream = encodeStream(codec, width, height);
        const OurResult ours = runOurs(stream, sink);
        const double ffmpeg = runFfmpeg(codec, stream);
        std::printf(
            "{\"codec\": \"%s\", \"width\": %d, \"height\": %d, \"decode_ms_p50\": %.2f, \"decode_ms_p95\": "
            "%.2f, \"decode_cpu_ms_per_frame\": %.2f, \"decode_faults_per_frame\": %.1f, "
            "\"ffmpeg_ms_per_frame\": "
            "%.2f, \"vs_ffmpeg\": %.2f, \"display_ms_p95\": %.2f, \"slice_check_us_p50\": %.1f}\n",
            std::string(rawValue(codec)).c_str(), width, height, percentile(ours.decodeMs, 0.5),
            percentile(ours.decodeMs, 0.95), ours.decodeUsage.cpuMs / static_cast<double>(stream.size()),
            ours.decodeUsage.faults / static_cast<double>(stream.size()), ffmpeg,
            ffmpeg > 0 ? mean(ours.decodeMs) / ffmpeg : -1.0, percentile(ours.displayMs, 0.95),
            sliceCheckUsP50(stream));
        std::fflush(stdout);
    }
    return 0;
}
