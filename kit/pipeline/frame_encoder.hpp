#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "kit/codec/video_codec_error.hpp"
#include "kit/codec/video_encoder.hpp"
#include "kit/frames/frame_records.hpp"

namespace ov::kit {

// What the host video pipeline needs of an encoder; VideoEncoder in the
// program, a stand-in with chosen timing in tests.
class FrameEncoder {
public:
    virtual ~FrameEncoder() = default;

    // Both may be replaced at any time; called on the encoder's output thread.
    virtual void setOnFrame(std::function<void(const EncodedFrame&)> onFrame) = 0;
    virtual void setOnError(std::function<void(const VideoCodecError&)> onError) = 0;

    virtual void encode(const CapturedFrame& frame) = 0;
    // Frames handed to encode() whose output has not come back.
    virtual int framesInFlight() const = 0;
    virtual void requestKeyframe() = 0;
    virtual void setBitrate(std::int64_t bitsPerSecond) = 0;
    virtual bool lowLatency() const = 0;
    virtual bool hardwareAccelerated() const = 0;
};

// Makes the encoder of one run; throws VideoCodecError when none can be made.
using EncoderFactory = std::function<std::unique_ptr<FrameEncoder>(const EncoderSettings&)>;

// The kit's VideoEncoder behind the pipeline's interface.
std::unique_ptr<FrameEncoder> makeVideoEncoder(const EncoderSettings& settings);

}  // namespace ov::kit
