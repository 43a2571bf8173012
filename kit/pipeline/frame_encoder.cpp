/*
 * Puts a VideoEncoder behind the pipeline's encoder interface by passing each call straight on,
 * with no state or locking of its own.
 */
#include "kit/pipeline/frame_encoder.hpp"

namespace ov::kit {

namespace {

class VideoEncoderAdapter final : public FrameEncoder {
public:
    // The encoder is made here, so whatever its constructor throws passes through
    // makeVideoEncoder() to the caller.
    explicit VideoEncoderAdapter(const EncoderSettings& settings) : encoder_(settings) {}

    void setOnFrame(std::function<void(const EncodedFrame&)> onFrame) override {
        encoder_.setOnFrame(std::move(onFrame));
    }
    void setOnError(std::function<void(const VideoCodecError&)> onError) override {
        encoder_.setOnError(std::move(onError));
    }
    void encode(const CapturedFrame& frame) override { encoder_.encode(frame); }
    int framesInFlight() const override { return encoder_.framesInFlight(); }
    void requestKeyframe() override { encoder_.requestKeyframe(); }
    void setBitrate(std::int64_t bitsPerSecond) override { encoder_.setBitrate(bitsPerSecond); }
    bool lowLatency() const override { return encoder_.lowLatency(); }
    bool hardwareAccelerated() const override { return encoder_.hardwareAccelerated(); }

private:
    // Held by value: it is destroyed on whichever thread destroys the adapter.
    VideoEncoder encoder_;
};

}  // namespace

// Matches EncoderFactory, so it can be given to a pipeline as it is.
std::unique_ptr<FrameEncoder> makeVideoEncoder(const EncoderSettings& settings) {
    return std::make_unique<VideoEncoderAdapter>(settings);
}

}  // namespace ov::kit
