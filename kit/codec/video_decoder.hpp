#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "kit/codec/av_handles.hpp"
#include "kit/codec/video_codec_error.hpp"
#include "kit/frames/frame_records.hpp"

namespace ov::kit {

// Turns received compressed frames back into images with libavcodec's own
// HEVC and H.264 decoders, tuned for low delay: no frame reordering delay,
// slice threads, and every picture handed on as soon as it is complete.
// Keeps one decoding session and the parameter sets it was last given; a
// keyframe with parameter sets replaces them, and replaces the session only
// when the codec changes (a new picture size is taken in place). Frames
// before the first usable keyframe are refused with waitingForKeyframe,
// which tells the owner to ask the sender for a keyframe.
//
// Not thread-safe by itself: its owner calls decode() and invalidate() from
// one serial queue. Images arrive through onFrame on that same thread,
// before decode() returns.
class VideoDecoder {
public:
    // The largest pictures decoded: a sequence set, given with a keyframe or
    // carried in a frame's own units, that announces a picture wider, taller
    // or larger is refused before the decoder allocates for it. No side is
    // longer than 16384 samples, and no picture holds more than 8192 × 4352,
    // the most the highest level (6.2) of both H.264 and HEVC allows and more
    // than an 8K display (7680 × 4320) shows: one 4:2:0 picture then takes at
    // most about 54 MB, where a keyframe of 16240 × 16240 took 400.
    static constexpr std::uint64_t kMaxPictureSide = 16384;
    static constexpr std::uint64_t kMaxPictureArea = 8192 * 4352;

    VideoDecoder();

    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // May be replaced at any time, from any thread.
    void setOnFrame(std::function<void(const DecodedFrame&)> onFrame);

    // Decodes one frame; its image, when complete, goes to onFrame. Throws
    // formatDescription for a keyframe whose parameter sets are unusable or
    // that the decoder refuses, and decode for one whose pictures exceed the
    // bounds above (in both cases nothing changes); sessionCreation when no
    // decoder opens (the decoder then waits for the next keyframe),
    // waitingForKeyframe before any usable keyframe, and decode for malformed
    // frame bytes, a sequence set among them that cannot be read or exceeds
    // the bounds, a frame the decoder refuses, a picture it marks as corrupt
    // or one in a pixel form the kit cannot show (the session is kept).
    void decode(const EncodedFrame& frame);

    // Ends the session and forgets the parameter sets: the next frame must be
    // a keyframe that carries them.
    void invalidate();

private:
    struct Format {
        VideoCodec codec;
        std::vector<SharedBytes> parameterSets;
    };

    static Format makeFormat(const EncodedFrame& frame);
    static av::CodecContext makeSession(VideoCodec codec);
    void receivePictures();
    std::optional<EncodedFrame> takeSource(std::int64_t pts);
    void deliver(const DecodedFrame& decoded);

    std::mutex callbackMutex_;  // guards onFrame_
    std::function<void(const DecodedFrame&)> onFrame_;

    av::CodecContext session_;
    std::optional<Format> format_;  // present exactly when session_ is
    std::int64_t nextPts_ = 0;
    // Frames submitted whose picture has not come out yet, by packet time stamp.
    std::deque<std::pair<std::int64_t, EncodedFrame>> pending_;
};

}  // namespace ov::kit
