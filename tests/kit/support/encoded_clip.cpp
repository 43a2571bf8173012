#include "tests/kit/support/encoded_clip.hpp"

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "kit/capture/synthetic_source.hpp"
#include "kit/codec/video_encoder.hpp"

namespace ov::kit::testing {

std::vector<ClipFrame> encodeClip(VideoCodec codec, std::int32_t width, std::int32_t height, int count) {
    VideoEncoder encoder({codec, width, height, 30, 12'000'000, 10.0});
    SyntheticSource source(width, height, 30);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<EncodedFrame> encoded;
    bool failed = false;
    encoder.setOnFrame([&](const EncodedFrame& frame) {
        std::lock_guard lock(mutex);
        encoded.push_back(frame);
        changed.notify_all();
    });
    encoder.setOnError([&](const VideoCodecError&) {
        std::lock_guard lock(mutex);
        failed = true;
        changed.notify_all();
    });
    std::vector<ClipFrame> clip;
    for (int i = 0; i < count; ++i) {
        const auto captured = source.makeFrame();
        if (!captured) throw std::runtime_error("the synthetic source gave no picture");
        encoder.encode(*captured);
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return failed || encoded.size() > clip.size(); });
        if (failed) throw std::runtime_error("the encoder failed");
        clip.push_back({*captured, encoded.back()});
    }
    return clip;
}

double lumaPsnr(const PixelBuffer& a, const PixelBuffer& b) {
    double squared = 0;
    for (int r = 0; r < a.height(); ++r) {
        const std::uint8_t* x = a.plane(0) + r * a.stride(0);
        const std::uint8_t* y = b.plane(0) + r * b.stride(0);
        for (int c = 0; c < a.width(); ++c) {
            const double d = static_cast<double>(x[c]) - y[c];
            squared += d * d;
        }
    }
    const double mse = squared / (static_cast<double>(a.width()) * a.height());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace ov::kit::testing
