#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kit/codec/av_handles.hpp"
#include "kit/codec/picture_memory.hpp"
#include "kit/codec/slice_headers.hpp"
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
// which tells the owner to ask the sender for a keyframe. A session made in
// place of another (for another codec, or a fresh one after a session was
// let go) costs the viewer a decoder's start and its threads: one is made at
// most once every kSessionReplacementInterval, and a keyframe that needs one
// sooner is refused as any refused frame is (the owner asks for another).
//
// Not thread-safe by itself: its owner calls decode() and invalidate() from
// one serial queue. Images arrive through onFrame on that same thread,
// before decode() returns.
class VideoDecoder {
public:
    // The longest side of a picture decoded, in samples: a keyframe's sequence
    // set that announces a picture wider or taller is refused before the
    // decoder allocates for it.
    static constexpr std::uint64_t kMaxPictureSide = 16384;
    // The memory a viewer's decoder's pictures take at most: every picture
    // libavcodec allocates counts from then until its last holder lets go
    // (the decoder's references and reordered pictures, the picture being
    // decoded, the images handed on), and one that would take more fails its
    // frame before its memory is taken. A sequence set is refused before
    // decoding when it would need more: its coded area × 1.5 bytes (4:2:0 at
    // 8 bits, the only form the viewer shows; any other is refused) × the
    // pictures it lets the decoder keep (see SequenceFormat) and the ones
    // held beyond the decoder. Sessions decode with slice threads only, which
    // add no picture (frame threads would add one each). A picture takes about
    // 3 MiB at 1920 × 1080, 12.5 at 3840 × 2160 and 22.5 at 5120 × 2880, so
    // hosts up to 5K fit with a reference frame or two; 7680 × 4320 (about 50
    // MiB a picture) does not. Beside its pictures libavcodec keeps their
    // motion data, at most half as much again.
    static constexpr std::uint64_t kPictureMemory = std::uint64_t{128} << 20;
    // Decoded images held after they are handed on: the display's newest
    // and the one it shows.
    static constexpr std::uint64_t kPicturesHeldBeyondTheDecoder = 2;

    // The shortest time between two sessions made in place of another. The
    // first session after construction or invalidate() is not counted, and
    // the first replacement after a quiet interval is made at once.
    static constexpr std::chrono::seconds kSessionReplacementInterval{1};

    // The slice threads a session decodes with at most. libavcodec's own
    // choice is one more than the machine's processors, and a decoder let go
    // with a decode stuck in it keeps its threads for the rest of the
    // process (LostDecoders): bounded, they do not grow with the machine.
    // The rows of an HEVC picture at 4K and 5K decode no faster with more
    // (bench/measure_decode_threads).
    static constexpr int kMaxSliceThreads = 8;
    // libavcodec's own choice of slice threads, up to kMaxSliceThreads.
    static int defaultSliceThreads();

    // A monotonic clock.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `pictureMemory`: the bytes its pictures take at most, held to as
    // kPictureMemory is described above; `sliceThreads`: the threads each
    // session decodes slices with.
    explicit VideoDecoder(std::uint64_t pictureMemory = kPictureMemory,
                          Clock clock = std::chrono::steady_clock::now,
                          int sliceThreads = defaultSliceThreads());

    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // May be replaced at any time, from any thread.
    void setOnFrame(std::function<void(const DecodedFrame&)> onFrame);

    // Decodes one frame; its image, when complete, goes to onFrame with the
    // frame as its source (a picture that comes out only after a later
    // frame's call, which our hosts' streams never make, gets its frame's
    // record without the bytes). Throws decode, before libavcodec sees any
    // of it and with nothing changed, for a frame that has not the shape our
    // hosts send (FrameShape), brings a sequence set that lets the decoder
    // reorder pictures, or needs a session made in place of another sooner
    // than the interval above allows. Throws
    // formatDescription for a keyframe whose parameter sets are not a list
    // as our hosts send (isSetListOurHostsSend) or that the decoder refuses,
    // and decode for one with a set that hides a start code, a parameter set
    // with a value our encoders never write (readParameterSet; an H.264
    // sequence set that does not bound reordering to none among them) or a
    // sequence set that cannot be read as the decoder reads it or announces
    // pictures beyond the bounds above (in every case nothing changes), and
    // decode, before libavcodec sees it, for a frame whose slices do not fit
    // the sets of the last keyframe taken (slicesFitLayout) or its own, or
    // a delta frame that announces another picture size than that keyframe;
    // sessionCreation when no decoder opens (the decoder then waits for the
    // next keyframe), waitingForKeyframe before any usable keyframe, and
    // decode for malformed frame bytes, a unit among them that hides a start
    // code, a frame the decoder refuses (its pictures beyond the bounds among
    // them), a picture it marks as corrupt or one in a pixel form the kit
    // cannot show (the session is kept), and a frame after which the decoder
    // holds its pictures back (our hosts' streams, never reordered, never let
    // it). A keyframe that found no picture memory, and a frame that left the
    // decoder holding pictures back, let the session go with its pictures
    // and keep the held format; a delta frame is refused until the next
    // keyframe, which makes a fresh session (as soon as the interval above
    // allows) and shows at once.
    void decode(const EncodedFrame& frame);

    // Ends the session and forgets the parameter sets: the next frame must be
    // a keyframe that carries them.
    void invalidate();

private:
    struct Format {
        VideoCodec codec;
        std::vector<SharedBytes> parameterSets;
        // What the slices of every frame until the next keyframe must fit.
        SliceLayout sliceLayout;
        // The picture size the keyframe announced, which every delta frame
        // after it announces too.
        std::int32_t width = 0;
        std::int32_t height = 0;
    };

    Format makeFormat(const EncodedFrame& frame) const;
    // Refuses units the decoder would read otherwise than we do, parameter
    // sets our encoders never write, and sequence sets beyond the bounds.
    void checkUnits(VideoCodec codec, std::span<const std::span<const std::uint8_t>> units) const;
    av::CodecContext makeSession(VideoCodec codec);
    // Makes the session for `codec` in place of the one held, if any; throws
    // decode, with nothing changed, for one made in place of another sooner
    // than the interval allows.
    void openSession(VideoCodec codec);
    // Lets the session and its pictures go; the held format stays.
    void letSessionGo();
    // Lets the session go and forgets the held format.
    void endSession();
    // Whether the session hands its pictures on only after later frames.
    bool holdsPicturesBack() const;
    // Hands on the pictures that are out; the one of `submitted`, the frame
    // just sent as `submittedPts`, carries it whole.
    void receivePictures(const EncodedFrame& submitted, std::int64_t submittedPts);
    std::optional<EncodedFrame> takeSource(std::int64_t pts);
    void deliver(const DecodedFrame& decoded);

    std::mutex callbackMutex_;  // guards onFrame_
    std::function<void(const DecodedFrame&)> onFrame_;

    const Clock clock_;
    const int sliceThreads_;
    // Whether a session was made since construction or invalidate(), and
    // when the last one was made in place of another.
    bool sessionOpened_ = false;
    std::optional<std::chrono::steady_clock::time_point> lastReplacement_;

    // Before the session: its pictures are counted here, and may outlive it.
    std::shared_ptr<PictureMemory> pictureMemory_;
    av::CodecContext session_;
    std::optional<Format> format_;  // present whenever session_ is
    std::int64_t nextPts_ = 0;
    // Frames submitted whose picture has not come out yet, by packet time
    // stamp, without their bytes (a frame may be many MiB).
    std::deque<std::pair<std::int64_t, EncodedFrame>> pending_;
};

}  // namespace ov::kit
