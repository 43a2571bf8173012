#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "kit/codec/video_decoder.hpp"
#include "kit/frames/latency_stats.hpp"
#include "kit/pipeline/encoder_loan.hpp"
#include "kit/pipeline/frame_encoder.hpp"
#include "kit/pipeline/pipeline_settings.hpp"
#include "kit/queue/serial_queue.hpp"

namespace ov::kit {

class ScreenCapturer;
class SyntheticSource;

// Joins one frame source (screen capture or the synthetic picture) to one
// encoder, with flow control in front of the encoder (at most two frames
// inside it; a frame that finds it full is dropped and counted, and the
// screen is captured again at the capturer's next look, so that the last
// change of a still screen is not lost with it), latency
// statistics, and an optional local decoder that decodes every encoded
// frame again ("orvane.decode"), so that the statistics cover the whole
// video path on one machine.
class LoopbackPipeline {
public:
    using ErrorCallback = std::function<void(std::exception_ptr)>;

    static constexpr int kMaxInFlight = 2;

    explicit LoopbackPipeline(EncoderFactory makeEncoder = makeVideoEncoder);
    // Stops whatever runs; no callback runs after it returns.
    ~LoopbackPipeline();

    LoopbackPipeline(const LoopbackPipeline&) = delete;
    LoopbackPipeline& operator=(const LoopbackPipeline&) = delete;

    LatencyStats& stats() { return stats_; }

    // The callbacks may be replaced at any time, also while frames flow.
    // onEncoded runs on the encoder's output thread before anything else is
    // done with the frame; onDecoded after the local decode is recorded;
    // onError gets the errors of capture, the encoder and the local decoder.
    void setOnEncoded(std::function<void(const EncodedFrame&)> onEncoded);
    void setOnDecoded(std::function<void(const DecodedFrame&)> onDecoded);
    void setOnError(ErrorCallback onError);

    // Decode every encoded frame locally (the default); off, frames are recorded as encoded only.
    void setDecodeLocally(bool decodeLocally) { decodeLocally_.store(decodeLocally); }
    bool decodeLocally() const { return decodeLocally_.load(); }

    // The current encoder's properties, as of the last start.
    bool encoderLowLatency() const { return encoderLowLatency_.load(); }
    bool encoderHardware() const { return encoderHardware_.load(); }

    // Stops whatever runs, clears the statistics and starts the source and
    // the encoder the settings describe. Blocks until both run. Throws the
    // capturer's start error or the encoder's creation error; the source
    // then stays until the next stop() or start(). A stop() that arrives
    // meanwhile wins: nothing is left running.
    void start(const PipelineSettings& settings);
    // Stops the source, destroys the encoder on the calling thread once the
    // keyframe requests and rate changes under way have returned with it,
    // and waits until the local decoding queued so far has run; the decoder
    // then starts afresh. The statistics keep their contents. Not from the
    // pipeline's own callbacks: it waits for the queues they run on.
    void stop();

    // Both do nothing while no encoder runs.
    void setBitrate(std::int64_t bitsPerSecond);
    // The next frame is a keyframe; an idle screen is captured once more for it.
    void requestKeyframe();

private:
    void admit(const CapturedFrame& frame);
    void deliver(const EncodedFrame& frame);
    void decodeOnQueue(const EncodedFrame& frame);
    void reportError(std::exception_ptr error);
    std::shared_ptr<FrameEncoder> currentEncoder();

    const EncoderFactory makeEncoder_;
    LatencyStats stats_;
    std::atomic<bool> decodeLocally_{true};
    std::atomic<bool> encoderLowLatency_{false};
    std::atomic<bool> encoderHardware_{false};

    std::mutex callbackMutex_;  // guards the three callbacks
    std::function<void(const EncodedFrame&)> onEncoded_;
    std::function<void(const DecodedFrame&)> onDecoded_;
    ErrorCallback onError_;

    std::mutex mutex_;       // guards the run's parts below; never held across a call into them
    std::uint64_t run_ = 0;  // advanced by every start and stop
    std::unique_ptr<EncoderLoan> encoder_;  // destroyed by stop() only, on its caller's thread
    std::shared_ptr<ScreenCapturer> capturer_;
    std::shared_ptr<SyntheticSource> synthetic_;

    VideoDecoder decoder_;                      // used on decodeQueue_ only
    SerialQueue decodeQueue_{"orvane.decode"};  // last: stopped before anything it uses goes
};

}  // namespace ov::kit
