#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace ov::kit {

// How the pixels of a buffer are laid out.
enum class PixelFormat {
    bgra,  // one plane, 4 bytes per pixel: blue, green, red, alpha (or unused)
    nv12,  // luma plane, then one plane of interleaved Cb/Cr pairs at half size (4:2:0, video range)
    i420,  // luma plane, then a Cb and a Cr plane, each at half size (4:2:0)
};

int planeCount(PixelFormat format);

// One plane of memory: where its first row starts and how many bytes lie
// between the starts of two rows.
struct PlaneMemory {
    std::uint8_t* data = nullptr;
    int stride = 0;
};

// One image, shared by reference counting: copying a buffer shares the same
// pixels. Its memory is either the buffer's own or belongs to another owner
// (a decoded FFmpeg frame, a shared-memory segment) that the buffer keeps
// alive, so wrapping costs no copy. The producer writes the pixels before it
// hands the buffer on; afterwards every holder only reads them.
class PixelBuffer {
public:
    // An empty buffer: no pixels, `operator bool` is false.
    PixelBuffer() = default;

    // A buffer with memory of its own, each row aligned to 64 bytes. Empty
    // when a side is not positive or the size cannot be allocated.
    static PixelBuffer allocate(PixelFormat format, int width, int height);

    // A buffer over memory that `owner` keeps alive; `owner` is released when
    // the last copy of the buffer goes. Empty when the planes do not fit the
    // format and size (wrong count, no memory, a stride shorter than a row).
    static PixelBuffer wrap(PixelFormat format, int width, int height, std::span<const PlaneMemory> planes,
                            std::shared_ptr<void> owner);

    explicit operator bool() const { return storage_ != nullptr; }

    PixelFormat format() const;
    int width() const;
    int height() const;
    int planeCount() const;

    // Bytes between the starts of two rows of `plane`.
    int stride(int plane) const;
    // Number of rows of `plane`.
    int planeHeight(int plane) const;
    // Bytes of pixel data in one row of `plane` (at most `stride`).
    int planeRowBytes(int plane) const;

    const std::uint8_t* plane(int plane) const;
    // For the producer only, before the buffer is handed on.
    std::uint8_t* mutablePlane(int plane) const;

    // Whether both handles share the same pixels.
    bool sharesPixelsWith(const PixelBuffer& other) const { return storage_ == other.storage_; }

private:
    struct Storage {
        PixelFormat format;
        int width;
        int height;
        std::array<PlaneMemory, 3> planes;
        std::shared_ptr<void> owner;
    };

    explicit PixelBuffer(std::shared_ptr<const Storage> storage) : storage_(std::move(storage)) {}

    std::shared_ptr<const Storage> storage_;
};

}  // namespace ov::kit
