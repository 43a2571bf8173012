#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "kit/codec/av_handles.hpp"

namespace ov::kit {

// The pictures a decoder may allocate, enforced where libavcodec itself
// settles on them, whatever it read from the stream: the pixel format it
// chooses must be one the kit shows (4:2:0 at 8 bits), and every picture it
// asks memory for must be within the side bound and fit, with all the
// pictures still held anywhere (by the decoder or by whoever keeps a decoded
// image), within the budget. A picture beyond either fails its frame before
// its memory is taken.
//
// Every picture is allocated here, each in one block of its own, and
// counted from its allocation until its memory is freed. A few blocks given
// back (when their last holder lets go, on whichever thread that is) are
// kept for the next pictures while they are laid out as the pictures asked
// for now, still counted; they are freed when the pictures' layout changes
// and when no picture is out any more, as once a session has closed and its
// last pictures are let go. The count is what libavcodec holds in pictures,
// however the pictures' sizes change.
//
// Shared by the decoding sessions that use it and by the pictures they lend
// out, so the blocks kept outlive neither.
class PictureMemory : public std::enable_shared_from_this<PictureMemory> {
public:
    struct Limits {
        std::uint64_t maxSide = 0;  // in samples, either way
        std::uint64_t budget = 0;   // bytes of picture memory held at once
    };

    static std::shared_ptr<PictureMemory> create(Limits limits);

    // Bytes one 4:2:0 picture of 8 bits with the given coded size takes, its
    // rows and planes padded as libavcodec's decoders need (a little more,
    // never less).
    static std::uint64_t pictureBytes(std::uint64_t width, std::uint64_t height);

    // Whether `pictures` pictures of the given coded size fit in the limits
    // with nothing else held.
    bool fits(std::uint64_t width, std::uint64_t height, std::uint64_t pictures) const;

    // Makes `session`, not opened yet, choose its pixel format and take its
    // pictures' memory through this. The session must not outlive it.
    void attach(AVCodecContext& session);

    // Picture memory allocated now, in bytes.
    std::uint64_t inUse() const { return inUse_.load(); }

    // Whether a picture was refused for lack of memory since the last call.
    bool takeRefusal() { return refused_.exchange(false); }

private:
    struct Lent;

    static constexpr int kPlanes = 4;

    // Where a picture's planes lie in its one block.
    struct Layout {
        int linesize[kPlanes] = {};
        std::uint64_t offset[kPlanes] = {};
        std::uint64_t planeBytes[kPlanes] = {};
        std::uint64_t bytes = 0;

        bool operator==(const Layout&) const = default;
    };

    explicit PictureMemory(Limits limits) : limits_(limits) {}

    static std::optional<Layout> layoutOf(AVCodecContext& session, const AVFrame& picture);
    static AVPixelFormat choosePixelFormat(AVCodecContext* session, const AVPixelFormat* offered);
    static int lendPicture(AVCodecContext* session, AVFrame* picture, int flags);
    static void giveBack(void* lent, std::uint8_t* data);
    // A block for a picture laid out as `layout`, lent out from now: a kept
    // one if there is one, else a new one, zeroed, if it fits in the budget;
    // null when it does not. Sets `generation` to that of `layout`.
    std::uint8_t* takeBlock(const Layout& layout, std::uint64_t& generation);
    // Counts `bytes` if they fit in the budget with what is allocated.
    bool reserve(std::uint64_t bytes);
    // Takes back a block lent out (none when `block` is null: its picture
    // got no memory after all), keeping it for the next pictures if it is of
    // the current layout and too few are kept, freeing it otherwise; frees
    // every block kept once no picture is out.
    void release(std::uint8_t* block, std::uint64_t bytes, std::uint64_t generation);
    // Frees `blocks`, counted as `bytes` each.
    void freeBlocks(const std::vector<std::uint8_t*>& blocks, std::uint64_t bytes);

    const Limits limits_;
    std::atomic<std::uint64_t> inUse_{0};
    std::atomic<bool> refused_{false};

    std::mutex mutex_;
    Layout layout_;                       // of the pictures asked for now
    std::uint64_t layoutGeneration_ = 0;  // counts the changes of layout_
    std::vector<std::uint8_t*> kept_;     // blocks of layout_, given back
    std::uint64_t lentOut_ = 0;           // pictures not given back yet
};

}  // namespace ov::kit
