#include "kit/codec/video_encoder.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

#include "kit/codec/libav_log.hpp"
#include "kit/codec/nal_units.hpp"
#include "kit/frames/host_clock.hpp"

namespace ov::kit {

namespace {

int keyframeInterval(const EncoderSettings& s) {
    const double frames = static_cast<double>(s.fps) * s.maxKeyframeIntervalSeconds;
    if (!(frames >= 1)) return 1;
    return frames >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                     : static_cast<int>(frames);
}

// A one-second window holds at most the buffer plus one second at the
// maximum rate: with the maximum at the average and half a second of
// buffer, that is 1.5 × the average.
void setRate(AVCodecContext& c, std::int64_t bitrate) {
    c.bit_rate = bitrate;
    c.rc_max_rate = bitrate;
    c.rc_buffer_size = static_cast<int>(std::min<std::int64_t>(bitrate / 2, std::numeric_limits<int>::max()));
}

av::CodecContext openEncoder(const EncoderSettings& s, std::int64_t bitrate, int& status) {
    const EncoderProfile profile = encoderProfile(s.codec);
    const AVCodec* codec = avcodec_find_encoder_by_name(profile.encoder);
    if (codec == nullptr) {
        status = AVERROR_ENCODER_NOT_FOUND;
        return nullptr;
    }
    av::CodecContext c(avcodec_alloc_context3(codec));
    if (!c || s.fps <= 0 || s.fps > std::numeric_limits<int>::max()) {
        status = c ? AVERROR(EINVAL) : AVERROR(ENOMEM);
        return nullptr;
    }
    c->width = s.width;
    c->height = s.height;
    c->time_base = {1, static_cast<int>(s.fps)};
    c->framerate = {static_cast<int>(s.fps), 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->gop_size = keyframeInterval(s);
    c->max_b_frames = 0;
    c->qmin = profile.lowestQuantiser;
    c->thread_type = FF_THREAD_SLICE;
    if (profile.threads > 0) c->thread_count = profile.threads;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    c->color_range = AVCOL_RANGE_MPEG;
    setRate(*c, bitrate);

    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", profile.preset, 0);
    av_dict_set(&options, "tune", profile.tune, 0);
    av_dict_set(&options, "forced-idr", "1", 0);
    av_dict_set(&options, profile.paramsKey, profile.params, 0);
    status = avcodec_open2(c.get(), codec, &options);
    av_dict_free(&options);  // what the encoder did not take
    if (status < 0) return nullptr;
    return c;
}

}  // namespace

EncoderProfile encoderProfile(VideoCodec codec) {
    // Zero-latency tuning: no B-frames, no look-ahead, no frame threads. The
    // fastest presets keep a 1080p frame well inside a frame interval. x265
    // writes its messages to the terminal itself, past libav's log, and has
    // no way to hand them on: it says nothing, and what it refuses reaches
    // the log through libav's wrapper and our error.
    if (codec == VideoCodec::hevc) {
        return {"libx265",
                "ultrafast",
                "zerolatency",
                "x265-params",
                "log-level=none:open-gop=0:info=0:rc-lookahead=0",
                0,
                0};
    }
    // Measured on 1080p screen content at 30 and 60 frames a second (the
    // encode and glass benchmarks): ultrafast with CABAC and 8x8 transforms
    // takes about half the CPU of superfast per frame and, at the same bit
    // rate, a picture within half a dB as sharp (plain ultrafast loses 4 dB
    // on a picture that changes all over). Two slice threads cost a tenth to
    // a fifth more CPU per frame than one and take 4 to 5 ms off capture to
    // paint (the viewer decodes the two slices in parallel too). The lowest
    // quantiser is 6: below it a mostly still screen takes all the bit rate
    // for changes nobody sees, costing both sides CPU (the viewer's halves),
    // while a still picture stays within a few hundredths of a dB as sharp.
    return {"libx264",
            "ultrafast",
            "zerolatency",
            "x264-params",
            "open-gop=0:rc-lookahead=0:sync-lookahead=0:aud=0:cabac=1:8x8dct=1:partitions=i8x8,i4x4",
            2,
            6};
}

VideoEncoder::VideoEncoder(const EncoderSettings& settings)
    : settings_(settings), bitrate_(settings.bitrate) {
    routeLibavLog();
    int status = 0;
    context_ = openEncoder(settings_, bitrate_, status);
    if (!context_) throw VideoCodecError::sessionCreation(status);
    picture_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!picture_ || !packet_) throw VideoCodecError::sessionCreation(AVERROR(ENOMEM));
    picture_->format = AV_PIX_FMT_YUV420P;
    picture_->width = settings_.width;
    picture_->height = settings_.height;
    status = av_frame_get_buffer(picture_.get(), 0);
    if (status < 0) throw VideoCodecError::sessionCreation(status);
}

VideoEncoder::~VideoEncoder() {
    // Its own queue would go on running the callback after the codec is freed.
    if (queue_.isCurrent()) {
        std::fprintf(stderr, "orvane: video encoder destroyed from its own callback\n");
        std::abort();
    }
    queue_.stop();
}

void VideoEncoder::setOnFrame(std::function<void(const EncodedFrame&)> onFrame) {
    std::lock_guard lock(mutex_);
    onFrame_ = std::move(onFrame);
}

void VideoEncoder::setOnError(std::function<void(const VideoCodecError&)> onError) {
    std::lock_guard lock(mutex_);
    onError_ = std::move(onError);
}

void VideoEncoder::encode(const CapturedFrame& frame) {
    Submitted submitted{0, frame.displayTime, frame.arrivalTime};
    bool force = false;
    {
        std::lock_guard lock(mutex_);
        force = std::exchange(keyframeRequested_, false);
        submitted.sequence = ++sequence_;
        ++inFlight_;
    }
    queue_.async([this, frame, submitted, force] { encodeOnQueue(frame, submitted, force); });
}

void VideoEncoder::requestKeyframe() {
    std::lock_guard lock(mutex_);
    keyframeRequested_ = true;
}

void VideoEncoder::setBitrate(std::int64_t bitsPerSecond) {
    std::lock_guard lock(mutex_);
    pendingBitrate_ = bitsPerSecond;
}

int VideoEncoder::framesInFlight() const {
    std::lock_guard lock(mutex_);
    return inFlight_;
}

void VideoEncoder::encodeOnQueue(const CapturedFrame& frame, const Submitted& submitted, bool force) {
    applyPendingBitrate(force);
    if (av_frame_make_writable(picture_.get()) < 0 || !converter_.convert(frame.pixelBuffer, *picture_)) {
        finishOne();
        requestKeyframe();
        fail(AVERROR(EINVAL));
        return;
    }
    const auto pts = static_cast<std::int64_t>(submitted.sequence);
    picture_->pts = pts;
    picture_->pict_type = force ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    waiting_.emplace(pts, submitted);
    const int status = avcodec_send_frame(context_.get(), picture_.get());
    if (status < 0) {
        waiting_.erase(pts);
        finishOne();
        requestKeyframe();
        fail(status);
        return;
    }
    drainPackets();
}

void VideoEncoder::applyPendingBitrate(bool& force) {
    std::int64_t pending = 0;
    {
        std::lock_guard lock(mutex_);
        pending = std::exchange(pendingBitrate_, 0);
    }
    if (pending <= 0 || pending == bitrate_) return;
    if (settings_.codec == VideoCodec::h264) {
        // libx264 takes a new rate at the next frame.
        bitrate_ = pending;
        setRate(*context_, pending);
        return;
    }
    // libx265 cannot change its rate in place: a fresh encoder, which starts with a keyframe.
    int status = 0;
    av::CodecContext fresh = openEncoder(settings_, pending, status);
    if (!fresh) {
        fail(status);
        return;
    }
    context_ = std::move(fresh);
    bitrate_ = pending;
    force = true;
}

void VideoEncoder::drainPackets() {
    while (true) {
        const int status = avcodec_receive_packet(context_.get(), packet_.get());
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return;
        if (status < 0) {
            // The output of the oldest waiting frame is lost.
            if (!waiting_.empty()) waiting_.erase(waiting_.begin());
            finishOne();
            requestKeyframe();
            fail(status);
            return;
        }
        deliver(*packet_);
        av_packet_unref(packet_.get());
    }
}

void VideoEncoder::deliver(const AVPacket& packet) {
    // Frames before this one that produced nothing were dropped by the encoder.
    Submitted submitted{};
    bool found = false;
    while (!waiting_.empty() && waiting_.begin()->first <= packet.pts) {
        found = waiting_.begin()->first == packet.pts;
        submitted = waiting_.begin()->second;
        waiting_.erase(waiting_.begin());
        if (!found) finishOne();
    }
    finishOne();
    if (!found) return;

    AccessUnit unit = toAccessUnit(settings_.codec, {packet.data, static_cast<std::size_t>(packet.size)});
    const bool keyframe = (packet.flags & AV_PKT_FLAG_KEY) != 0;
    if (keyframe && !unit.parameterSets.empty()) lastParameterSets_ = unit.parameterSets;
    if (keyframe && unit.parameterSets.empty()) unit.parameterSets = lastParameterSets_;
    if (!keyframe) unit.parameterSets.clear();
    if (unit.data.empty() || (keyframe && unit.parameterSets.empty())) {
        requestKeyframe();  // nothing a viewer could decode: start again from a keyframe
        return;
    }
    EncodedFrame frame{settings_.codec,
                       settings_.width,
                       settings_.height,
                       submitted.sequence,
                       keyframe,
                       std::move(unit.parameterSets),
                       std::move(unit.data),
                       submitted.captureTime,
                       submitted.arrivalTime,
                       HostClock::now()};
    std::function<void(const EncodedFrame&)> onFrame;
    {
        std::lock_guard lock(mutex_);
        onFrame = onFrame_;
    }
    if (onFrame) onFrame(frame);
}

void VideoEncoder::fail(int status) {
    std::function<void(const VideoCodecError&)> onError;
    {
        std::lock_guard lock(mutex_);
        onError = onError_;
    }
    if (onError) onError(VideoCodecError::encode(status));
}

void VideoEncoder::finishOne() {
    std::lock_guard lock(mutex_);
    if (inFlight_ > 0) --inFlight_;
}

}  // namespace ov::kit
