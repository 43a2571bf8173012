#include "kit/codec/av_frame_buffer.hpp"

#include <optional>

#include "kit/queue/sanitizer_hand_off.hpp"

namespace ov::kit {

namespace {

std::optional<PixelFormat> pixelFormatOf(int format) {
    switch (format) {
        case AV_PIX_FMT_BGRA:
        case AV_PIX_FMT_BGR0:
            return PixelFormat::bgra;
        case AV_PIX_FMT_NV12:
            return PixelFormat::nv12;
        case AV_PIX_FMT_YUV420P:
        case AV_PIX_FMT_YUVJ420P:
            return PixelFormat::i420;
        default:
            return std::nullopt;
    }
}

// Lets go of a wrapped frame once its last copy goes. Its buffers' memory
// may be freed later, on another thread, by a decoder that still holds them
// as references: libavutil counts a buffer's holders with atomics the thread
// sanitizer cannot see, so the frame's buffers are handed over at their data
// for the free to take over from (PictureMemory).
struct HandedOverFrameFree {
    void operator()(AVFrame* frame) const {
        for (const AVBufferRef* buffer : frame->buf) {
            if (buffer != nullptr) handOver(buffer->data);
        }
        av::FrameFree{}(frame);
    }
};

}  // namespace

PixelBuffer wrapFrame(av::Frame frame) {
    if (!frame) return {};
    const auto format = pixelFormatOf(frame->format);
    if (!format) return {};
    PlaneMemory planes[3] = {};
    const int count = planeCount(*format);
    for (int p = 0; p < count; ++p) planes[p] = {frame->data[p], frame->linesize[p]};
    const int width = frame->width;
    const int height = frame->height;
    std::shared_ptr<AVFrame> owner(frame.release(), HandedOverFrameFree{});
    return PixelBuffer::wrap(*format, width, height, {planes, static_cast<std::size_t>(count)},
                             std::move(owner));
}

AVPixelFormat avPixelFormatOf(PixelFormat format) {
    switch (format) {
        case PixelFormat::bgra:
            return AV_PIX_FMT_BGRA;
        case PixelFormat::nv12:
            return AV_PIX_FMT_NV12;
        case PixelFormat::i420:
            return AV_PIX_FMT_YUV420P;
    }
    return AV_PIX_FMT_NONE;
}

}  // namespace ov::kit
