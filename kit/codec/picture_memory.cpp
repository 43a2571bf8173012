#include "kit/codec/picture_memory.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>

namespace ov::kit {

namespace {

std::uint64_t alignUp(std::uint64_t value, std::uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

bool isShown(int format) {
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

}  // namespace

// One buffer of a picture lent out: the allocator's own reference, and the
// memory it is counted against.
struct PictureMemory::Lent {
    AVBufferRef* buffer;
    std::shared_ptr<PictureMemory> memory;
};

std::shared_ptr<PictureMemory> PictureMemory::create(Limits limits) {
    return std::shared_ptr<PictureMemory>(new PictureMemory(limits));
}

std::uint64_t PictureMemory::pictureBytes(std::uint64_t width, std::uint64_t height) {
    // Rows start on 64-byte boundaries in each plane (so whole rows of 128
    // luma samples), the height is aligned to 32 with two rows to spare, and
    // each plane's buffer has up to 79 bytes more.
    constexpr std::uint64_t kPlaneSlack = 3 * 80;
    return alignUp(width, 128) * (alignUp(height, 32) + 2) * 3 / 2 + kPlaneSlack;
}

bool PictureMemory::fits(std::uint64_t width, std::uint64_t height, std::uint64_t pictures) const {
    if (width == 0 || height == 0 || width > limits_.maxSide || height > limits_.maxSide) return false;
    return pictures <= limits_.budget / pictureBytes(width, height);
}

void PictureMemory::attach(AVCodecContext& session) {
    session.opaque = this;
    session.get_format = &PictureMemory::choosePixelFormat;
    session.get_buffer2 = &PictureMemory::lendPicture;
}

// libavcodec asks when a sequence starts or changes. H.264 has settled the
// coded size by then; HEVC sets it only afterwards, so its size is checked
// when its pictures are allocated.
AVPixelFormat PictureMemory::choosePixelFormat(AVCodecContext* session, const AVPixelFormat* offered) {
    const auto* memory = static_cast<const PictureMemory*>(session->opaque);
    // The least a decoder holds: a reference and the picture being decoded.
    constexpr std::uint64_t kFewestPictures = 2;
    const auto width = static_cast<std::uint64_t>(std::max(session->coded_width, 0));
    const auto height = static_cast<std::uint64_t>(std::max(session->coded_height, 0));
    if ((width != 0 || height != 0) && !memory->fits(width, height, kFewestPictures)) return AV_PIX_FMT_NONE;
    for (; *offered != AV_PIX_FMT_NONE; ++offered) {
        if (isShown(*offered)) return *offered;
    }
    return AV_PIX_FMT_NONE;
}

int PictureMemory::lendPicture(AVCodecContext* session, AVFrame* picture, int flags) {
    auto* memory = static_cast<PictureMemory*>(session->opaque);
    if (!isShown(picture->format) || picture->width <= 0 || picture->height <= 0) return AVERROR(EINVAL);
    const auto width = static_cast<std::uint64_t>(picture->width);
    const auto height = static_cast<std::uint64_t>(picture->height);
    if (!memory->fits(width, height, 1) ||
        memory->inUse() > memory->limits_.budget - pictureBytes(width, height)) {
        return AVERROR(ENOMEM);
    }
    const int status = avcodec_default_get_buffer2(session, picture, flags);
    if (status < 0) return status;
    return memory->lend(*picture);
}

int PictureMemory::lend(AVFrame& picture) {
    int status = 0;
    for (AVBufferRef*& buffer : picture.buf) {
        if (buffer == nullptr) continue;
        auto lent = std::make_unique<Lent>(Lent{buffer, shared_from_this()});
        AVBufferRef* counted =
            av_buffer_create(buffer->data, buffer->size, &PictureMemory::giveBack, lent.get(), 0);
        if (counted == nullptr) {
            status = AVERROR(ENOMEM);
            break;
        }
        lent.release();  // the counted buffer owns it now, until giveBack
        inUse_ += buffer->size;
        buffer = counted;
    }
    // More planes than the kit shows are never asked for; more memory than the budget is refused.
    if (status == 0 && (picture.nb_extended_buf != 0 || inUse() > limits_.budget)) status = AVERROR(ENOMEM);
    if (status < 0) av_frame_unref(&picture);
    return status;
}

void PictureMemory::giveBack(void* lent, std::uint8_t*) {
    const std::unique_ptr<Lent> given(static_cast<Lent*>(lent));
    given->memory->inUse_ -= given->buffer->size;
    av_buffer_unref(&given->buffer);
}

}  // namespace ov::kit
