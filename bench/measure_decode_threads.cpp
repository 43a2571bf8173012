// Per-frame HEVC decode time of libavcodec at several slice thread counts,
// on one stream of our encoder, decoded as the viewer's decoder sets its
// sessions (low delay, slice threads, errors explode). Usage:
//   measure_decode_threads width height fps bitrate rounds count...
// (count 0: libavcodec's own choice). The counts are taken in turn, round
// after round; prints the median of each count's per-round medians, and the
// process CPU time per frame.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "bench/synthetic_stream.hpp"
#include "kit/codec/frame_unpacking.hpp"
#include "kit/codec/nal_units.hpp"
#include "kit/codec/video_encoder.hpp"

using namespace ov::kit;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFrames = 300;

// User plus system time of all the process's threads, so with several decoding at once it can
// exceed the time that passed.
double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](timeval t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Sorts its own copy, so the caller's order stays. Needs at least one value; for an even number it
// takes the upper of the middle two, so 300 values give v[150], the 151st smallest.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Run {
    double medianMs;
    double cpuMsPerFrame;
};

// Opens a new decoder for each run, so no state carries over from one thread count to the next.
// Any failure aborts, so no figures are printed for a stream that was only partly decoded.
Run decodeAll(const std::vector<EncodedFrame>& stream, int threads) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_HEVC);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    // Slice threads share the work within one picture; frame threads would delay the output by
    // further frames.
    context->thread_type = FF_THREAD_SLICE;
    context->thread_count = threads;
    context->err_recognition |= AV_EF_EXPLODE;
    if (avcodec_open2(context, codec, nullptr) < 0) std::abort();
    AVFrame* picture = av_frame_alloc();
    std::vector<double> ms;
    const double cpuBefore = cpuMs();
    for (const EncodedFrame& frame : stream) {
        const std::vector<SharedBytes> noSets;
        const auto units = lengthPrefixedUnits(frame.data.view(), 64);
        // Only keyframes bring their parameter sets along. release() hands the packet over to this
        // loop, which frees it below.
        AVPacket* packet = unpackFrame(frame.isKeyframe ? frame.parameterSets : noSets, units).release();
        // Started after unpacking, so the per-frame time covers only the decoder. The CPU figure
        // spans the whole loop and includes unpacking.
        const auto start = Clock::now();
        if (avcodec_send_packet(context, packet) < 0) std::abort();
        while (avcodec_receive_frame(context, picture) == 0) av_frame_unref(picture);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        av_packet_free(&packet);
    }
    const double cpu = (cpuMs() - cpuBefore) / static_cast<double>(stream.size());
    av_frame_free(&picture);
    avcodec_free_context(&context);
    return {median(ms), cpu};
}

}  // namespace

int main(int argc, char** argv) {
    // Seven is the program's name, five settings and at least one count.
    if (argc < 7) {
        std::fprintf(stderr, "usage: %s width height fps bitrate rounds count...\n", argv[0]);
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    const int fps = std::atoi(argv[3]);
    const std::int64_t bitrate = std::atoll(argv[4]);
    const int rounds = std::atoi(argv[5]);
    std::vector<int> counts;
    for (int i = 6; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    // Encoded once, so each count decodes the same bytes.
    const auto stream = encodeSyntheticStream({VideoCodec::hevc, width, height, fps, bitrate, 10.0}, kFrames);
    std::map<int, std::vector<double>> medians;
    std::map<int, std::vector<double>> cpu;
    for (int r = 0; r < rounds; ++r) {
        // Going through all counts in each round spreads a slow spell of the machine over them,
        // instead of charging it to one.
        for (const int count : counts) {
            const Run run = decodeAll(stream, count);
            // A count given twice on the command line pools its runs under one key and is printed
            // twice with the same figures.
            medians[count].push_back(run.medianMs);
            cpu[count].push_back(run.cpuMsPerFrame);
        }
    }
    for (const int count : counts) {
        std::printf(
            "{\"width\": %d, \"height\": %d, \"threads\": %d, \"decode_ms_p50\": %.2f, \"cpu_ms_per_frame\": "
            "%.2f}\n",
            width, height, count, median(medians[count]), median(cpu[count]));
    }
    return 0;
}
