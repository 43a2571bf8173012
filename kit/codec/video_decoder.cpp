#include "kit/codec/video_decoder.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

extern "C" {
#include <libavutil/cpu.h>
}

#include "kit/codec/av_frame_buffer.hpp"
#include "kit/codec/frame_shape.hpp"
#include "kit/codec/frame_unpacking.hpp"
#include "kit/codec/libav_log.hpp"
#include "kit/codec/nal_units.hpp"
#include "kit/codec/parameter_sets.hpp"
#include "kit/codec/sequence_format.hpp"
#include "kit/codec/slice_headers.hpp"
#include "kit/frames/host_clock.hpp"

namespace ov::kit {

namespace {

// More pictures than a low-delay stream ever holds back; older sources are forgotten.
constexpr std::size_t kMaxPending = 16;

// What a picture that comes out after its own frame's call needs of the
// frame: all but its bytes.
EncodedFrame withoutBytes(EncodedFrame frame) {
    frame.parameterSets.clear();
    frame.data = SharedBytes();
    return frame;
}

AVCodecID codecId(VideoCodec codec) {
    return codec == VideoCodec::hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
}

bool isSequenceSet(VideoCodec codec, std::span<const std::uint8_t> nal) {
    return parameterSetRank(codec, nal) == (codec == VideoCodec::hevc ? 33 : 7);
}

// The pictures a sequence set announces must be ones the viewer shows and
// fit, as many as the decoder keeps and the ones held beyond it, in the
// picture memory.
bool takesSequence(const PictureMemory& memory, const SequenceFormat& format) {
    return format.chromaFormat == 1 && format.lumaBitDepth == 8 && format.chromaBitDepth == 8 &&
           !format.reorders &&
           memory.fits(format.width, format.height,
                       format.pictures + VideoDecoder::kPicturesHeldBeyondTheDecoder);
}

std::vector<std::span<const std::uint8_t>> viewsOf(const std::vector<SharedBytes>& sets) {
    std::vector<std::span<const std::uint8_t>> views;
    views.reserve(sets.size());
    for (const SharedBytes& set : sets) views.push_back(set.view());
    return views;
}

// A fresh decoder given the parameter sets as its stream header, failing on
// any error in them: the status of opening it.
int openWithParameterSets(VideoCodec codec, const std::vector<SharedBytes>& sets) {
    static constexpr std::uint8_t kStartCode[] = {0, 0, 0, 1};
    const AVCodec* decoder = avcodec_find_decoder(codecId(codec));
    if (decoder == nullptr) return AVERROR_DECODER_NOT_FOUND;
    av::CodecContext probe(avcodec_alloc_context3(decoder));
    if (!probe) return AVERROR(ENOMEM);
    std::size_t size = 0;
    for (const SharedBytes& set : sets) size += sizeof kStartCode + set.size();
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max() - AV_INPUT_BUFFER_PADDING_SIZE)) {
        return AVERROR_INVALIDDATA;
    }
    // The context frees its header.
    probe->extradata = static_cast<std::uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
    if (probe->extradata == nullptr) return AVERROR(ENOMEM);
    probe->extradata_size = static_cast<int>(size);
    std::uint8_t* out = probe->extradata;
    for (const SharedBytes& set : sets) {
        std::memcpy(out, kStartCode, sizeof kStartCode);
        std::memcpy(out + sizeof kStartCode, set.view().data(), set.size());
        out += sizeof kStartCode + set.size();
    }
    probe->thread_count = 1;
    probe->err_recognition |= AV_EF_EXPLODE;
    return avcodec_open2(probe.get(), decoder, nullptr);
}

bool isCorrupt(const AVFrame& picture) {
    return (picture.flags & AV_FRAME_FLAG_CORRUPT) != 0 || picture.decode_error_flags != 0;
}

}  // namespace

int VideoDecoder::defaultSliceThreads() {
    return std::min(av_cpu_count() + 1, kMaxSliceThreads);
}

VideoDecoder::VideoDecoder(std::uint64_t pictureMemory, Clock clock, int sliceThreads)
    : clock_(std::move(clock)),
      sliceThreads_(sliceThreads),
      pictureMemory_(PictureMemory::create({.maxSide = kMaxPictureSide, .budget = pictureMemory})) {
    routeLibavLog();
}

void VideoDecoder::setOnFrame(std::function<void(const DecodedFrame&)> onFrame) {
    std::lock_guard lock(callbackMutex_);
    onFrame_ = std::move(onFrame);
}

void VideoDecoder::decode(const EncodedFrame& frame) {
    // A keyframe's sets are checked and taken when they differ from those
    // held; sets already held were checked when they came.
    const bool bringsNewSets =
        frame.isKeyframe && !frame.parameterSets.empty() &&
        (!format_ || format_->codec != frame.codec || format_->parameterSets != frame.parameterSets);
    if (!bringsNewSets && !format_) throw VideoCodecError::waitingForKeyframe();
    if (!bringsNewSets && frame.codec != format_->codec) throw VideoCodecError::decode(AVERROR_INVALIDDATA);
    // A session let go is made again by a keyframe.
    if (!session_ && !frame.isKeyframe) throw VideoCodecError::decode(AVERROR_INVALIDDATA);
    // A delta frame refers to the pictures of the encoder that wrote it: one
    // of another size comes from another encoder than the keyframe in force.
    // Its slices may still fit that keyframe's sets (a slice header carries
    // no width), and libavcodec's row threads may then wait on one another
    // for good.
    if (!frame.isKeyframe && (frame.width != format_->width || frame.height != format_->height)) {
        throw VideoCodecError::decode(AVERROR_INVALIDDATA);
    }
    // The frame is read through before anything changes, and before
    // libavcodec sees any of it: a refused frame leaves the held format.
    // A keyframe brings the parameter sets along, so that it decodes on its own.
    const std::vector<SharedBytes> noSets;
    const std::vector<SharedBytes>& sets =
        bringsNewSets ? frame.parameterSets : (frame.isKeyframe ? format_->parameterSets : noSets);
    // The sets count among a frame's units: reading stops past the bound.
    const std::size_t unitsLeft = FrameShape::kMaxUnits - std::min(sets.size(), FrameShape::kMaxUnits);
    const auto units = lengthPrefixedUnits(frame.data.view(), unitsLeft);
    if (!hasFrameShape(frame.codec, frame.isKeyframe, sets, units)) {
        throw VideoCodecError::decode(AVERROR_INVALIDDATA);
    }
    std::optional<Format> format;
    if (bringsNewSets) format = makeFormat(frame);
    checkUnits(frame.codec, units);
    // A frame's slices decode under the sets of the last keyframe taken.
    if (!slicesFitLayout(format ? format->sliceLayout : format_->sliceLayout, units)) {
        throw VideoCodecError::decode(AVERROR_INVALIDDATA);
    }
    if (!session_ || format_->codec != frame.codec) openSession(frame.codec);
    if (format) format_ = std::move(format);

    av::Packet packet = unpackFrame(sets, units);
    packet->pts = nextPts_++;
    if (frame.isKeyframe) packet->flags |= AV_PKT_FLAG_KEY;
    pictureMemory_->takeRefusal();
    try {
        const int status = avcodec_send_packet(session_.get(), packet.get());
        if (status < 0) throw VideoCodecError::decode(status);
        pending_.emplace_back(packet->pts, withoutBytes(frame));
        if (pending_.size() > kMaxPending) pending_.pop_front();
        receivePictures(frame, packet->pts);
        if (holdsPicturesBack()) throw VideoCodecError::decode(AVERROR_INVALIDDATA);
    } catch (const VideoCodecError&) {
        // A session that holds pictures back holds back every one after,
        // keyframes too; and those it holds may keep it from ever finding
        // memory for a keyframe. A fresh one lets the next keyframe show.
        if (holdsPicturesBack() || (frame.isKeyframe && pictureMemory_->takeRefusal())) letSessionGo();
        throw;
    }
}

// libavcodec's H.264 decoder, under a sequence set that does not bound its
// reordering, guesses it from the frames: frames out of order (one left out,
// or sent again) make it hold each picture back, for the rest of its session.
bool VideoDecoder::holdsPicturesBack() const {
    return session_->has_b_frames > 0;
}

void VideoDecoder::invalidate() {
    endSession();
    sessionOpened_ = false;
    lastReplacement_.reset();
}

void VideoDecoder::endSession() {
    letSessionGo();
    format_.reset();
}

void VideoDecoder::letSessionGo() {
    session_.reset();  // its pictures go with it
    pending_.clear();
}

void VideoDecoder::openSession(VideoCodec codec) {
    if (sessionOpened_) {
        const auto now = clock_();
        if (lastReplacement_ && now - *lastReplacement_ < kSessionReplacementInterval) {
            throw VideoCodecError::decode(AVERROR_INVALIDDATA);
        }
        lastReplacement_ = now;
    }
    sessionOpened_ = true;
    letSessionGo();
    try {
        session_ = makeSession(codec);
    } catch (const VideoCodecError&) {
        endSession();  // the next keyframe with parameter sets opens one
        throw;
    }
}

VideoDecoder::Format VideoDecoder::makeFormat(const EncodedFrame& frame) const {
    checkUnits(frame.codec, viewsOf(frame.parameterSets));
    if (!isSetListOurHostsSend(frame.codec, frame.parameterSets)) {
        throw VideoCodecError::formatDescription(AVERROR_INVALIDDATA);
    }
    const auto sliceLayout = sliceLayoutOf(frame.codec, frame.parameterSets);
    if (!sliceLayout) throw VideoCodecError::decode(AVERROR_INVALIDDATA);
    const int status = openWithParameterSets(frame.codec, frame.parameterSets);
    if (status < 0) throw VideoCodecError::formatDescription(status);
    return {frame.codec, frame.parameterSets, *sliceLayout, frame.width, frame.height};
}

// A unit hiding a start code reaches the decoder as two, the second never
// read here; every parameter set is read to its end as the decoder reads it.
void VideoDecoder::checkUnits(VideoCodec codec, std::span<const std::span<const std::uint8_t>> units) const {
    for (const auto unit : units) {
        if (hidesStartCode(unit)) throw VideoCodecError::decode(AVERROR_INVALIDDATA);
        if (nalRole(codec, unit) == NalRole::parameterSet && !readParameterSet(codec, unit).taken()) {
            throw VideoCodecError::decode(AVERROR_INVALIDDATA);
        }
        if (!isSequenceSet(codec, unit)) continue;
        const auto format = readSequenceFormat(codec, unit);
        if (!format || !takesSequence(*pictureMemory_, *format)) {
            throw VideoCodecError::decode(AVERROR_INVALIDDATA);
        }
    }
}

av::CodecContext VideoDecoder::makeSession(VideoCodec codec) {
    const AVCodec* decoder = avcodec_find_decoder(codecId(codec));
    if (decoder == nullptr) throw VideoCodecError::sessionCreation(AVERROR_DECODER_NOT_FOUND);
    av::CodecContext session(avcodec_alloc_context3(decoder));
    if (!session) throw VideoCodecError::sessionCreation(AVERROR(ENOMEM));
    // Every picture leaves as soon as it is decoded; slices, and HEVC rows of
    // coding tree blocks, decode in parallel (frame threads would hold
    // pictures back by a frame per thread).
    //
    // libavcodec's HEVC row threads wait on the row above for each block,
    // the waits of every thread's rows on one condition variable per thread
    // that is signalled, not broadcast. Rows that end early (a slice whose
    // data does not decode, which no reading of its header can rule out) let
    // later rows start while earlier ones still wait: with four threads or
    // more, two rows can wait on one condition, the one signal goes to the
    // other, and the decode never returns. Fewer threads would cost every
    // picture at 4K and 5K its speed; the viewer's receiver waits for a
    // decode no longer than its time limit instead (RemoteReceiver).
    session->flags |= AV_CODEC_FLAG_LOW_DELAY;
    session->thread_type = FF_THREAD_SLICE;
    session->thread_count = sliceThreads_;
    // A damaged bitstream fails the frame instead of being concealed.
    session->err_recognition |= AV_EF_EXPLODE;
    pictureMemory_->attach(*session);
    const int status = avcodec_open2(session.get(), decoder, nullptr);
    if (status < 0) throw VideoCodecError::sessionCreation(status);
    return session;
}

void VideoDecoder::receivePictures(const EncodedFrame& submitted, std::int64_t submittedPts) {
    while (true) {
        av::Frame picture(av_frame_alloc());
        if (!picture) throw VideoCodecError::decode(AVERROR(ENOMEM));
        const int status = avcodec_receive_frame(session_.get(), picture.get());
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return;
        if (status < 0) throw VideoCodecError::decode(status);
        const std::int64_t pts = picture->pts;
        std::optional<EncodedFrame> source = takeSource(pts);
        if (isCorrupt(*picture)) throw VideoCodecError::decode(AVERROR_INVALIDDATA);
        if (!source) continue;                        // its frame was forgotten long ago
        if (pts == submittedPts) source = submitted;  // at hand, bytes and all
        PixelBuffer image = wrapFrame(std::move(picture));
        if (!image) throw VideoCodecError::decode(AVERROR(ENOTSUP));
        deliver({std::move(image), std::move(*source), HostClock::now()});
    }
}

std::optional<EncodedFrame> VideoDecoder::takeSource(std::int64_t pts) {
    // Pictures come out in submission order: earlier frames produced none.
    while (!pending_.empty() && pending_.front().first < pts) pending_.pop_front();
    if (pending_.empty() || pending_.front().first != pts) return std::nullopt;
    EncodedFrame source = std::move(pending_.front().second);
    pending_.pop_front();
    return source;
}

void VideoDecoder::deliver(const DecodedFrame& decoded) {
    std::function<void(const DecodedFrame&)> onFrame;
    {
        std::lock_guard lock(callbackMutex_);
        onFrame = onFrame_;
    }
    if (onFrame) onFrame(decoded);
}

}  // namespace ov::kit
