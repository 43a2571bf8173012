// Time of the kit's picture scaler for one 1080p I420 picture of noise, with
// each SIMD kernel, into the sizes a session window commonly shows it at:
// shrunk by 1.5 and by 2 (two source rows and columns to a target sample), by
// 3 (always three) and by 1.6875 (two or three).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "kit/display/yuv_scaler.hpp"

namespace ov::kit {
namespace {

constexpr int kSourceWidth = 1920;
constexpr int kSourceHeight = 1080;

// Noise in every plane: the scaler's time does not depend on what it scales.
PixelBuffer noisePicture() {
    PixelBuffer picture = PixelBuffer::allocate(PixelFormat::i420, kSourceWidth, kSourceHeight);
    std::uint32_t state = 2024;
    for (int p = 0; p < picture.planeCount(); ++p) {
        for (int y = 0; y < picture.planeHeight(p); ++y) {
            std::uint8_t* row = picture.mutablePlane(p) + static_cast<std::ptrdiff_t>(y) * picture.stride(p);
            for (int x = 0; x < picture.planeRowBytes(p); ++x) {
                state = state * 1103515245u + 12345u;
                row[x] = static_cast<std::uint8_t>(state >> 23);
            }
        }
    }
    return picture;
}

void scalePicture(benchmark::State& state, YuvKernel kernel, int width, int height) {
    const PixelBuffer picture = noisePicture();
    YuvScaler scaler;
    for (auto _ : state) {
        // Let go before the next picture, as the display does: the scaler then writes into the same memory.
        const PixelBuffer scaled = scaler.scale(picture, width, height, kernel);
        benchmark::DoNotOptimize(scaled.plane(0));
    }
}

BENCHMARK_CAPTURE(scalePicture, avx2_to_1280x720, YuvKernel::avx2, 1280, 720)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(scalePicture, avx2_to_960x540, YuvKernel::avx2, 960, 540)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(scalePicture, avx2_to_640x360, YuvKernel::avx2, 640, 360)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(scalePicture, avx2_to_1138x640, YuvKernel::avx2, 1138, 640)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(scalePicture, sse2_to_1280x720, YuvKernel::sse2, 1280, 720)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(scalePicture, sse2_to_960x540, YuvKernel::sse2, 960, 540)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(scalePicture, sse2_to_640x360, YuvKernel::sse2, 640, 360)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(scalePicture, sse2_to_1138x640, YuvKernel::sse2, 1138, 640)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ov::kit
