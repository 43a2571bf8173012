// Per-frame encode time of the kit's video encoder for 1080p30 at 12 Mb/s,
// colour conversion from BGRA included, next to the ffmpeg command line
// running the same libavcodec encoder with the same settings on the same
// frames (raw BGRA piped in), in the same run. Prints one JSON line per
// codec: encode_ms_p50/p95 (submission to delivery), cpu_ms_per_frame (this
// process), ffmpeg_ms_per_frame (the command line's wall time per frame)
// and vs_ffmpeg (our mean time per frame divided by the command line's).
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include "kit/capture/synthetic_source.hpp"
#include "kit/codec/video_encoder.hpp"

namespace ov::kit {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 30;
constexpr std::int64_t kBitrate = 12'000'000;
constexpr int kFrames = 300;
constexpr int kDistinctFrames = 20;  // drawn once, then cycled: 20 BGRA frames are 166 MB

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](timeval t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The synthetic picture as a capture of the X11 screen delivers it: BGRA.
std::vector<PixelBuffer> bgraFrames() {
    SyntheticSource source(kWidth, kHeight, kFps);
    std::unique_ptr<SwsContext, void (*)(SwsContext*)> toBgra(
        sws_getContext(kWidth, kHeight, AV_PIX_FMT_NV12, kWidth, kHeight, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                       nullptr, nullptr, nullptr),
        sws_freeContext);
    std::vector<PixelBuffer> frames;
    for (int i = 0; i < kDistinctFrames; ++i) {
        const auto nv12 = source.makeFrame();
        PixelBuffer bgra = PixelBuffer::allocate(PixelFormat::bgra, kWidth, kHeight);
        const std::uint8_t* src[] = {nv12->pixelBuffer.plane(0), nv12->pixelBuffer.plane(1), nullptr,
                                     nullptr};
        const int srcStride[] = {nv12->pixelBuffer.stride(0), nv12->pixelBuffer.stride(1), 0, 0};
        std::uint8_t* dst[] = {bgra.mutablePlane(0), nullptr, nullptr, nullptr};
        const int dstStride[] = {bgra.stride(0), 0, 0, 0};
        sws_scale(toBgra.get(), src, srcStride, 0, kHeight, dst, dstStride);
        frames.push_back(std::move(bgra));
    }
    return frames;
}

struct OurResult {
    double p50;
    double p95;
    double mean;
    double cpuPerFrame;
};

OurResult runOurs(VideoCodec codec, const std::vector<PixelBuffer>& frames) {
    VideoEncoder encoder({codec, kWidth, kHeight, kFps, kBitrate, 10.0});
    std::mutex mutex;
    std::condition_variable delivered;
    std::uint64_t done = 0;
    encoder.setOnFrame([&](const EncodedFrame& frame) {
        std::lock_guard lock(mutex);
        done = frame.sequence;
        delivered.notify_all();
    });
    std::vector<double> times;
    const double cpuBefore = cpuMs();
    for (int i = 0; i < kFrames; ++i) {
        const auto start = Clock::now();
        encoder.encode({frames[i % frames.size()], 0, 0});
        std::unique_lock lock(mutex);
        delivered.wait(lock, [&] { return done == static_cast<std::uint64_t>(i + 1); });
        times.push_back(msSince(start));
    }
    const double cpu = cpuMs() - cpuBefore;
    double sum = 0;
    for (const double t : times) sum += t;
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[times.size() * 95 / 100], sum / kFrames, cpu / kFrames};
}

// Wall time per frame of `ffmpeg` encoding the same frames with the same settings.
double runFfmpeg(VideoCodec codec, const std::vector<PixelBuffer>& frames) {
    const EncoderProfile profile = encoderProfile(codec);
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const std::string rate = std::to_string(kBitrate);
    const std::string buffer = std::to_string(kBitrate / 2);
    const std::string gop = std::to_string(kFps * 10);
    const std::string fps = std::to_string(kFps);
    const std::string paramsFlag = "-" + std::string(profile.paramsKey);
    std::vector<const char*> argv{"ffmpeg",
                                  "-hide_banner",
                                  "-loglevel",
                                  "error",
                                  "-f",
                                  "rawvideo",
                                  "-pix_fmt",
                                  "bgra",
                                  "-s",
                                  size.c_str(),
                                  "-r",
                                  fps.c_str(),
                                  "-i",
                                  "-",
                                  "-c:v",
                                  profile.encoder,
                                  "-preset",
                                  profile.preset,
                                  "-tune",
                                  profile.tune,
                                  "-forced-idr",
                                  "1",
                                  paramsFlag.c_str(),
                                  profile.params,
                                  "-b:v",
                                  rate.c_str(),
                                  "-maxrate",
                                  rate.c_str(),
                                  "-bufsize",
                                  buffer.c_str(),
                                  "-g",
                                  gop.c_str(),
                                  "-bf",
                                  "0",
                                  "-qmin",
                                  "0",
                                  "-pix_fmt",
                                  "yuv420p",
                                  "-f",
                                  "null",
                                  "-",
                                  nullptr};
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
    bool written = true;
    for (int i = 0; i < kFrames && written; ++i) {
        const PixelBuffer& frame = frames[i % frames.size()];
        for (int row = 0; row < kHeight && written; ++row) {
            const std::uint8_t* bytes = frame.plane(0) + row * frame.stride(0);
            std::size_t left = static_cast<std::size_t>(frame.planeRowBytes(0));
            while (left > 0) {
                const ssize_t n = write(input[1], bytes, left);
                if (n <= 0) {
                    written = false;
                    break;
                }
                bytes += n;
                left -= static_cast<std::size_t>(n);
            }
        }
    }
    close(input[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!written || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return msSince(start) / kFrames;
}

}  // namespace
}  // namespace ov::kit

int main() {
    using namespace ov::kit;
    av_log_set_level(AV_LOG_ERROR);
    const auto frames = bgraFrames();
    for (const VideoCodec codec : {VideoCodec::h264, VideoCodec::hevc}) {
        const OurResult ours = runOurs(codec, frames);
        const double ffmpeg = runFfmpeg(codec, frames);
        std::printf(
            "{\"codec\": \"%s\", \"encode_ms_p50\": %.2f, \"encode_ms_p95\": %.2f, \"cpu_ms_per_frame\": "
            "%.2f, "
            "\"ffmpeg_ms_per_frame\": %.2f, \"vs_ffmpeg\": %.2f}\n",
            std::string(rawValue(codec)).c_str(), ours.p50, ours.p95, ours.cpuPerFrame, ffmpeg,
            ffmpeg > 0 ? ours.mean / ffmpeg : -1.0);
        std::fflush(stdout);
    }
    return 0;
}
