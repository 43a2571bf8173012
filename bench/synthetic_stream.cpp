/*
 * Compresses synthetic pictures in lockstep: the loop submits one, and the encoder's callback
 * stores the result under the mutex and wakes the loop.
 */
#include "bench/synthetic_stream.hpp"

#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "kit/capture/synthetic_source.hpp"

namespace ov::kit {

std::vector<EncodedFrame> encodeSyntheticStream(const EncoderSettings& settings, int count) {
    VideoEncoder encoder(settings);
    SyntheticSource source(settings.width, settings.height, settings.fps);
    std::mutex mutex;
    std::condition_variable delivered;
    std::vector<EncodedFrame> frames;
    encoder.setOnFrame([&](const EncodedFrame& frame) {
        std::lock_guard lock(mutex);
        frames.push_back(frame);
        delivered.notify_all();
    });
    for (int i = 0; i < count; ++i) {
        encoder.encode(*source.makeFrame());
        std::unique_lock lock(mutex);
        // After picture i = 0 this waits for one stored frame, so the next is not submitted
        // earlier.
        delivered.wait(lock, [&] { return frames.size() == static_cast<std::size_t>(i + 1); });
    }
    return frames;
}

}  // namespace ov::kit
