#include "kit/codec/picture_memory.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include "kit/queue/sanitizer_hand_off.hpp"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace ov::kit {

namespace {

// Each plane starts on this boundary and has this much more than its rows,
// for the decoders' vector loads past a row's end (as libavcodec's own
// allocator gives them).
constexpr std::uint64_t kPlaneAlignment = 64;
constexpr std::uint64_t kPlanePadding = 16 + kPlaneAlignment - 1;

std::uint64_t alignUp(std::uint64_t value, std::uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

bool isShown(int format) {
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

// Blocks given back that are kept for the next pictures: a decoder lets go
// of about one picture for each it asks for.
constexpr std::size_t kKeptBlocks = 2;

}  // namespace

// Laid out as libavcodec's own allocator lays pictures: the coded size
// aligned as the decoder asks, rows widened until every plane's row length
// keeps the decoder's alignment.
std::optional<PictureMemory::Layout> PictureMemory::layoutOf(AVCodecContext& session,
                                                             const AVFrame& picture) {
    const auto format = static_cast<AVPixelFormat>(picture.format);
    int width = picture.width;
    int height = picture.height;
    int rowAlignment[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(&session, &width, &height, rowAlignment);
    Layout layout;
    for (bool aligned = false; !aligned; width += width & ~(width - 1)) {
        if (av_image_fill_linesizes(layout.linesize, format, width) < 0) return std::nullopt;
        aligned = true;
        for (int i = 0; i < kPlanes; ++i) {
            aligned = aligned && (rowAlignment[i] <= 0 || layout.linesize[i] % rowAlignment[i] == 0);
        }
    }
    std::ptrdiff_t linesizes[kPlanes] = {};
    std::size_t sizes[kPlanes] = {};
    for (int i = 0; i < kPlanes; ++i) linesizes[i] = layout.linesize[i];
    if (av_image_fill_plane_sizes(sizes, format, height, linesizes) < 0) return std::nullopt;
    for (int i = 0; i < kPlanes; ++i) {
        layout.offset[i] = layout.bytes;
        layout.planeBytes[i] = sizes[i];
        if (sizes[i] != 0) layout.bytes += alignUp(sizes[i] + kPlanePadding, kPlaneAlignment);
    }
    return layout;
}

// One picture's block: its size, the generation of its layout, and the
// memory it is counted against.
struct PictureMemory::Lent {
    std::uint64_t bytes;
    std::uint64_t generation;
    std::shared_ptr<PictureMemory> memory;
};

std::shared_ptr<PictureMemory> PictureMemory::create(Limits limits) {
    return std::shared_ptr<PictureMemory>(new PictureMemory(limits));
}

std::uint64_t PictureMemory::pictureBytes(std::uint64_t width, std::uint64_t height) {
    // Rows start on 64-byte boundaries in each plane (so whole rows of 128
    // luma samples), the height is aligned to 32 with two rows to spare, and
    // each of the three planes is padded and aligned as above.
    constexpr std::uint64_t kPlaneSlack = 3 * (kPlanePadding + kPlaneAlignment - 1);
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

int PictureMemory::lendPicture(AVCodecContext* session, AVFrame* picture, int) {
    auto* memory = static_cast<PictureMemory*>(session->opaque);
    if (!isShown(picture->format) || picture->width <= 0 || picture->height <= 0) return AVERROR(EINVAL);
    if (!memory->fits(static_cast<std::uint64_t>(picture->width), static_cast<std::uint64_t>(picture->height),
                      1)) {
        return AVERROR(ENOMEM);
    }
    const auto layout = layoutOf(*session, *picture);
    if (!layout) return AVERROR(EINVAL);
    auto lent = std::make_unique<Lent>(Lent{layout->bytes, 0, memory->shared_from_this()});
    auto* data = memory->takeBlock(*layout, lent->generation);
    if (data == nullptr) return AVERROR(ENOMEM);
    AVBufferRef* block = av_buffer_create(data, layout->bytes, &PictureMemory::giveBack, lent.get(), 0);
    if (block == nullptr) {
        memory->release(data, lent->bytes, lent->generation);
        return AVERROR(ENOMEM);
    }
    lent.release();  // the block owns it now, until giveBack
    picture->buf[0] = block;
    for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
        const bool used = i < kPlanes && layout->planeBytes[i] != 0;
        picture->data[i] = used ? data + layout->offset[i] : nullptr;
        picture->linesize[i] = used ? layout->linesize[i] : 0;
    }
    picture->extended_data = picture->data;
    return 0;
}

std::uint8_t* PictureMemory::takeBlock(const Layout& layout, std::uint64_t& generation) {
    std::vector<std::uint8_t*> stale;
    std::uint64_t staleBytes = 0;
    std::uint8_t* block = nullptr;
    {
        const std::lock_guard lock(mutex_);
        if (!(layout == layout_)) {
            stale.swap(kept_);
            staleBytes = layout_.bytes;
            layout_ = layout;
            ++layoutGeneration_;
        }
        generation = layoutGeneration_;
        if (!kept_.empty()) {
            // It held an earlier picture of these sessions: nothing foreign.
            block = kept_.back();
            kept_.pop_back();
        }
        ++lentOut_;
    }
    freeBlocks(stale, staleBytes);
    if (block != nullptr) return block;
    // Zeroed, as libavcodec's own allocator gives new memory: what a damaged
    // stream leaves undecoded shows nothing of the process's memory.
    if (reserve(layout.bytes)) {
        block = static_cast<std::uint8_t*>(av_mallocz(layout.bytes));
        if (block != nullptr) return block;
        inUse_ -= layout.bytes;
    }
    release(nullptr, 0, generation);
    return nullptr;
}

bool PictureMemory::reserve(std::uint64_t bytes) {
    std::uint64_t used = inUse_.load();
    do {
        if (bytes > limits_.budget || used > limits_.budget - bytes) {
            refused_ = true;
            return false;
        }
    } while (!inUse_.compare_exchange_weak(used, used + bytes));
    return true;
}

void PictureMemory::giveBack(void* lent, std::uint8_t* data) {
    const std::unique_ptr<Lent> given(static_cast<Lent*>(lent));
    // The picture's other holders may have read it and let go on other
    // threads, ordered before this only by libavutil's count of them.
    takeOver(data);
    given->memory->release(data, given->bytes, given->generation);
}

void PictureMemory::release(std::uint8_t* block, std::uint64_t bytes, std::uint64_t generation) {
    std::vector<std::uint8_t*> kept;
    std::uint64_t keptBytes = 0;
    {
        const std::lock_guard lock(mutex_);
        --lentOut_;
        if (lentOut_ == 0) {
            kept.swap(kept_);
            keptBytes = layout_.bytes;
        } else if (block != nullptr && generation == layoutGeneration_ && kept_.size() < kKeptBlocks) {
            kept_.push_back(block);
            return;
        }
    }
    if (block != nullptr) {
        av_free(block);
        inUse_ -= bytes;
    }
    freeBlocks(kept, keptBytes);
}

void PictureMemory::freeBlocks(const std::vector<std::uint8_t*>& blocks, std::uint64_t bytes) {
    for (auto* block : blocks) av_free(block);
    inUse_ -= blocks.size() * bytes;
}

}  // namespace ov::kit
