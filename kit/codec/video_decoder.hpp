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
    // Larger than any display a host describes: a keyframe whose parameter
    // sets announce a wider or taller picture is refused before the decoder
    // allocates for it.
    static constexpr std::uint64_t kMaxPictureSide = 16384;

    VideoDecoder();

    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // May be replaced at any time, from any thread.
    void setOnFrame(std::function<void(const DecodedFrame&)> onFrame);

    // Decodes one frame; its image, when complete, goes to onFrame. Throws
    // formatDescription for a keyframe whose parameter sets are unusable or
    // that the decoder refuses, and decode for one whose pictures exceed
    // kMaxPictureSide (in both cases nothing changes); sessionCreation when
    // no decoder opens (the decoder then waits for the next keyframe),
    // waitingForKeyframe before any usable keyframe, and decode for malformed
    // frame bytes, a frame the decoder refuses, a picture it marks as corrupt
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
