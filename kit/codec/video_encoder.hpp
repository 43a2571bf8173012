#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "kit/codec/av_handles.hpp"
#include "kit/codec/colour_converter.hpp"
#include "kit/codec/video_codec_error.hpp"
#include "kit/frames/frame_records.hpp"
#include "kit/queue/serial_queue.hpp"

namespace ov::kit {

struct EncoderSettings {
    VideoCodec codec = VideoCodec::hevc;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int64_t fps = 30;     // also the time base of the frames: positive
    std::int64_t bitrate = 0;  // average bits per second
    double maxKeyframeIntervalSeconds = 10.0;

    bool operator==(const EncoderSettings&) const = default;
};

// The libavcodec encoder and options behind a codec, also for tools that
// must run the same encoder (the encode benchmark's ffmpeg command line).
struct EncoderProfile {
    const char* encoder;  // "libx265" or "libx264"
    const char* preset;
    const char* tune;
    const char* paramsKey;  // "x265-params" or "x264-params"
    const char* params;
    int threads;          // slice threads; 0: the encoder's own choice
    int lowestQuantiser;  // the quantiser never goes below it
};
EncoderProfile encoderProfile(VideoCodec codec);

// Turns captured images into compressed frames for interactive screen
// sharing, with libavcodec's libx265 (HEVC) or libx264 (H.264) encoder tuned
// for low latency: no B-frames, no look-ahead, no frame threads, a closed GOP of
// fps × maxKeyframeIntervalSeconds frames, and a bit rate whose one-second
// windows stay within 1.5 × the average. Conversion to the encoder's YUV
// happens on the encoder's own queue ("orvane.encode"); frames and errors
// are reported there. Made fresh for each capture run.
class VideoEncoder {
public:
    // Throws VideoCodecError::sessionCreation when no encoder can be opened.
    explicit VideoEncoder(const EncoderSettings& settings);
    // Frames not yet encoded are dropped without a report. Destroying the
    // encoder from its own callbacks is a programming error and aborts.
    ~VideoEncoder();

    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    const EncoderSettings& settings() const { return settings_; }
    bool lowLatency() const { return true; }
    // Encoding is software: a host reads this before it has an encoder.
    static constexpr bool hardwareAccelerated() { return false; }

    // Both may be replaced at any time; called on the encoder's queue.
    void setOnFrame(std::function<void(const EncodedFrame&)> onFrame);
    void setOnError(std::function<void(const VideoCodecError&)> onError);

    // Queues one image; its compressed frame arrives through onFrame.
    void encode(const CapturedFrame& frame);
    // The next submitted frame is an IDR frame.
    void requestKeyframe();
    // A new average rate from the next frame on; `settings().bitrate` keeps the first one.
    void setBitrate(std::int64_t bitsPerSecond);
    // Frames submitted whose output has not come back.
    int framesInFlight() const;

private:
    struct Submitted {
        std::uint64_t sequence;
        std::uint64_t captureTime;
        std::uint64_t arrivalTime;
    };

    void encodeOnQueue(const CapturedFrame& frame, const Submitted& submitted, bool force);
    void applyPendingBitrate(bool& force);
    void drainPackets();
    void deliver(const AVPacket& packet);
    void fail(int status);
    void finishOne();

    const EncoderSettings settings_;

    mutable std::mutex mutex_;  // guards the fields below up to the callbacks
    std::uint64_t sequence_ = 0;
    bool keyframeRequested_ = true;
    int inFlight_ = 0;
    std::int64_t pendingBitrate_ = 0;  // 0: none
    std::function<void(const EncodedFrame&)> onFrame_;
    std::function<void(const VideoCodecError&)> onError_;

    // Used on the queue only.
    av::CodecContext context_;
    av::Frame picture_;
    av::Packet packet_;
    ColourConverter converter_;
    std::int64_t bitrate_;
    std::map<std::int64_t, Submitted> waiting_;  // by presentation time
    std::vector<SharedBytes> lastParameterSets_;

    SerialQueue queue_{"orvane.encode"};  // last: stopped before anything it uses goes
};

}  // namespace ov::kit
