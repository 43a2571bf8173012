#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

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
// Every picture is allocated here, each in one block of its own (no pool
// keeps a returned picture's memory), and counted from its allocation until
// its memory is freed, when its last holder lets go, on whichever thread
// that is. The count is what libavcodec holds in pictures, however the
// pictures' sizes change.
//
// Shared by the decoding sessions that use it and by the pictures they lend
// out.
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

    explicit PictureMemory(Limits limits) : limits_(limits) {}

    static AVPixelFormat choosePixelFormat(AVCodecContext* session, const AVPixelFormat* offered);
    static int lendPicture(AVCodecContext* session, AVFrame* picture, int flags);
    static void giveBack(void* lent, std::uint8_t* data);
    // Counts `bytes` if they fit in the budget with what is allocated.
    bool reserve(std::uint64_t bytes);

    const Limits limits_;
    std::atomic<std::uint64_t> inUse_{0};
    std::atomic<bool> refused_{false};
};

}  // namespace ov::kit
