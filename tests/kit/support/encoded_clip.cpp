/*
 * Pairs synthetic pictures with their encoded frames. The encoder's callbacks record a frame or a
 * failure under a mutex, and the loop waits for either before it makes the next picture, so the
 * clip grows one picture at a time.
 */
#include "tests/kit/support/encoded_clip.hpp"

#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "kit/capture/synthetic_source.hpp"
#include "kit/codec/video_encoder.hpp"

namespace ov::kit::testing {

std::vector<ClipFrame> encodeClip(VideoCodec codec, std::int32_t width, std::int32_t height, int count) {
    return encodeClip({codec, width, height, 30, 12'000'000, 10.0}, count);
}

std::vector<ClipFrame> encodeClip(const EncoderSettings& settings, int count, const ClipRequests& requests) {
    VideoEncoder encoder(settings);
    SyntheticSource source(settings.width, settings.height, settings.fps);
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
        // Indices count from zero; one outside 0 to count - 1 matches no picture, so its request
        // is never made.
        if (i == requests.keyframeAt) encoder.requestKeyframe();
        if (i == requests.bitrateChangeAt) encoder.setBitrate(requests.changedBitrate);
        const auto captured = source.makeFrame();
        if (!captured) throw std::runtime_error("the synthetic source gave no picture");
        encoder.encode(*captured);
        std::unique_lock lock(mutex);
        // clip.size() equals i here: for the third picture i is 2, and the wait ends once a third
        // frame is encoded, even if it came before the wait began.
        changed.wait(lock, [&] { return failed || encoded.size() > clip.size(); });
        if (failed) throw std::runtime_error("the encoder failed");
        clip.push_back({*captured, encoded.back()});
    }
    return clip;
}

}  // namespace ov::kit::testing
