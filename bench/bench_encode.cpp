// Per-frame encode time of the kit's video encoder for 1080p at 12 Mb/s,
// colour conversion from BGRA included, next to the ffmpeg command line
// running the same libavcodec encoder with the same settings on the same
// frames (raw BGRA piped in), in the same run. Prints one JSON line per
// codec and frame rate: encode_ms_p50/p95 (submission to delivery),
// cpu_ms_per_frame (this process), psnr_db (mean luma PSNR of the decoded
// frames against the exact luma of the screen pixels they were made from),
// ffmpeg_ms_per_frame (the command line's wall time per frame) and vs_ffmpeg
// (our mean time per frame divided by the command line's).
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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
#include "kit/codec/video_decoder.hpp"
#include "kit/codec/video_encoder.hpp"
#include "tests/kit/support/luma_psnr.hpp"

namespace ov::kit {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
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

// The synthetic picture as a capture of the X11 screen delivers it (BGRA),
// and the exact BT.709 video-range luma of those pixels, which a perfect
// encoder would give back (the picture's own luma goes above the video
// range's white, which screen pixels cannot hold).
struct SourceFrames {
    std::vector<PixelBuffer> bgra;
    std::vector<PixelBuffer> luma;
};

PixelBuffer exactLuma(const PixelBuffer& bgra) {
    PixelBuffer luma = PixelBuffer::allocate(PixelFormat::nv12, bgra.width(), bgra.height());
    for (int y = 0; y < bgra.height(); ++y) {
        const std::uint8_t* from = bgra.plane(0) + static_cast<std::ptrdiff_t>(y) * bgra.stride(0);
        std::uint8_t* to = luma.mutablePlane(0) + static_cast<std::ptrdiff_t>(y) * luma.stride(0);
        for (int x = 0; x < bgra.width(); ++x) {
            const std::uint8_t* p = from + 4 * x;
            to[x] = static_cast<std::uint8_t>(
                std::lround(16 + 219.0 / 255 * (0.2126 * p[2] + 0.7152 * p[1] + 0.0722 * p[0])));
        }
    }
    return luma;
}

SourceFrames sourceFrames() {
    SyntheticSource source(kWidth, kHeight, 30);
    std::unique_ptr<SwsContext, void (*)(SwsContext*)> toBgra(
        sws_getContext(kWidth, kHeight, AV_PIX_FMT_NV12, kWidth, kHeight, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                       nullptr, nullptr, nullptr),
        sws_freeContext);
    // The synthetic picture's BT.709 video range to full-range screen pixels,
    // the reverse of what the encoder's colour conversion does.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(toBgra.get(), bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
    SourceFrames frames;
    for (int i = 0; i < kDistinctFrames; ++i) {
        const auto nv12 = source.makeFrame();
        PixelBuffer bgra = PixelBuffer::allocate(PixelFormat::bgra, kWidth, kHeight);
        const std::uint8_t* src[] = {nv12->pixelBuffer.plane(0), nv12->pixelBuffer.plane(1), nullptr,
                                     nullptr};
        const int srcStride[] = {nv12->pixelBuffer.stride(0), nv12->pixelBuffer.stride(1), 0, 0};
        std::uint8_t* dst[] = {bgra.mutablePlane(0), nullptr, nullptr, nullptr};
        const int dstStride[] = {bgra.stride(0), 0, 0, 0};
        sws_scale(toBgra.get(), src, srcStride, 0, kHeight, dst, dstStride);
        frames.luma.push_back(exactLuma(bgra));
        frames.bgra.push_back(std::move(bgra));
    }
    return frames;
}

struct OurResult {
    double p50;
    double p95;
    double mean;
    double cpuPerFrame;
    double psnr;
};

// Mean luma PSNR of the decoded frames against their sources, the i-th frame made from source i % count.
double meanPsnr(const std::vector<EncodedFrame>& encoded, const std::vector<PixelBuffer>& sources) {
    VideoDecoder decoder;
    double sum = 0;
    int count = 0;
    decoder.setOnFrame([&](const DecodedFrame& frame) {
        sum += testing::lumaPsnr(sources[(frame.source.sequence - 1) % sources.size()], frame.pixelBuffer);
        ++count;
    });
    for (const EncodedFrame& frame : encoded) decoder.decode(frame);
    return count == static_cast<int>(encoded.size()) ? sum / count : -1.0;
}

OurResult runOurs(VideoCodec codec, std::int64_t fps, const SourceFrames& sources) {
    const std::vector<PixelBuffer>& frames = sources.bgra;
    VideoEncoder encoder({codec, kWidth, kHeight, fps, kBitrate, 10.0});
    std::mutex mutex;
    std::condition_variable delivered;
    std::uint64_t done = 0;
    std::vector<EncodedFrame> encoded;  // decoded after the timing
    encoder.setOnFrame([&](const EncodedFrame& frame) {
        std::lock_guard lock(mutex);
        done = frame.sequence;
        encoded.push_back(frame);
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
    return {times[times.size() / 2], times[times.size() * 95 / 100], sum / kFrames, cpu / kFrames,
            meanPsnr(encoded, sources.luma)};
}

// Wall time per frame of `ffmpeg` encoding the same frames with the same settings.
double runFfmpeg(VideoCodec codec, std::int64_t fps, const std::vector<PixelBuffer>& frames) {
    const EncoderProfile profile = encoderProfile(codec);
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const std::string rate = std::to_string(kBitrate);
    const std::string buffer = std::to_string(kBitrate / 2);
    const std::string gop = std::to_string(fps * 10);
    const std::string rateText = std::to_string(fps);
    const std::string paramsFlag = "-" + std::string(profile.paramsKey);
    const std::string threads = std::to_string(profile.threads);
    const std::string lowestQuantiser = std::to_string(profile.lowestQuantiser);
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
                                  rateText.c_str(),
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
                                  "-threads",
                                  threads.c_str(),
                                  "-qmin",
                                  lowestQuantiser.c_str(),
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
    const auto frames = sourceFrames();
    const std::pair<VideoCodec, std::int64_t> runs[] = {
        {VideoCodec::h264, 30}, {VideoCodec::h264, 60}, {VideoCodec::hevc, 30}};
    for (const auto& [codec, fps] : runs) {
        const OurResult ours = runOurs(codec, fps, frames);
        const double ffmpeg = runFfmpeg(codec, fps, frames.bgra);
        std::printf(
            "{\"codec\": \"%s\", \"fps\": %lld, \"encode_ms_p50\": %.2f, \"encode_ms_p95\": %.2f, "
            "\"cpu_ms_per_frame\": %.2f, \"psnr_db\": %.2f, \"ffmpeg_ms_per_frame\": %.2f, \"vs_ffmpeg\": "
            "%.2f}\n",
            std::string(rawValue(codec)).c_str(), static_cast<long long>(fps), ours.p50, ours.p95,
            ours.cpuPerFrame, ours.psnr, ffmpeg, ffmpeg > 0 ? ours.mean / ffmpeg : -1.0);
        std::fflush(stdout);
    }
    return 0;
}
