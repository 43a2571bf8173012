/*
 * Lays out and describes picture memory of one to three planes, held in shared constant storage.
 * The memory is either one new aligned block cut into planes or planes that the caller already
 * has, kept alive through an owner. Both ways check the size first and give an empty buffer on
 * failure. The accessors go straight to the storage, so test a buffer for emptiness before using
 * them.
 */
#include "kit/frames/pixel_buffer.hpp"

#include <cstdlib>

namespace ov::kit {

namespace {

// Must stay a power of two for aligned_alloc; block start and strides are multiples of it, so each
// allocated row is aligned.
constexpr std::size_t kRowAlignment = 64;

// Rounds up so that an odd last column or row still has chroma: 5 gives 3.
int chromaSide(int side) {
    return side / 2 + side % 2;
}

// Picture bytes without padding. An NV12 chroma row can exceed the luma row: width 5 needs 3
// pairs, 6 bytes.
int rowBytes(PixelFormat format, int width, int plane) {
    switch (format) {
        case PixelFormat::bgra:
            return width * 4;
        case PixelFormat::nv12:
            return plane == 0 ? width : chromaSide(width) * 2;
        case PixelFormat::i420:
            return plane == 0 ? width : chromaSide(width);
    }
    return 0;
}

int rows(PixelFormat format, int height, int plane) {
    return format == PixelFormat::bgra || plane == 0 ? height : chromaSide(height);
}

// The largest side we accept keeps every row and plane size well inside int.
constexpr int kMaxSide = 1 << 14;

bool validSize(int width, int height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
}

}  // namespace

int planeCount(PixelFormat format) {
    switch (format) {
        case PixelFormat::bgra:
            return 1;
        case PixelFormat::nv12:
            return 2;
        case PixelFormat::i420:
            return 3;
    }
    return 0;
}

PixelBuffer PixelBuffer::allocate(PixelFormat format, int width, int height) {
    if (!validSize(width, height)) return {};
    // Qualified because the member of the same name, which takes no argument, would hide the free
    // function here.
    const int count = ov::kit::planeCount(format);
    std::array<std::size_t, 3> offsets{};
    std::array<int, 3> strides{};
    std::size_t total = 0;
    for (int p = 0; p < count; ++p) {
        const auto row = static_cast<std::size_t>(rowBytes(format, width, p));
        // Rounds up to the alignment: 1366 becomes 1408, 1920 stays.
        const std::size_t stride = (row + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
        strides[p] = static_cast<int>(stride);
        offsets[p] = total;
        total += stride * static_cast<std::size_t>(rows(format, height, p));
    }
    std::shared_ptr<std::uint8_t> memory(static_cast<std::uint8_t*>(std::aligned_alloc(kRowAlignment, total)),
                                         [](std::uint8_t* p) { std::free(p); });
    if (!memory) return {};
    std::array<PlaneMemory, 3> planes{};
    for (int p = 0; p < count; ++p) planes[p] = {memory.get() + offsets[p], strides[p]};
    // Moving `memory` leaves the block in place, so the plane pointers stay valid for as long as
    // the storage lives.
    return PixelBuffer(
        std::make_shared<const Storage>(Storage{format, width, height, planes, std::move(memory)}));
}

PixelBuffer PixelBuffer::wrap(PixelFormat format, int width, int height, std::span<const PlaneMemory> planes,
                              std::shared_ptr<void> owner) {
    const int count = ov::kit::planeCount(format);
    if (!validSize(width, height) || planes.size() != static_cast<std::size_t>(count)) return {};
    std::array<PlaneMemory, 3> kept{};
    for (int p = 0; p < count; ++p) {
        // Also refuses negative strides. Plane lengths are not passed in, so the caller vouches
        // for the number of rows.
        if (planes[p].data == nullptr || planes[p].stride < rowBytes(format, width, p)) return {};
        kept[p] = planes[p];
    }
    return PixelBuffer(
        std::make_shared<const Storage>(Storage{format, width, height, kept, std::move(owner)}));
}

PixelFormat PixelBuffer::format() const {
    return storage_->format;
}
int PixelBuffer::width() const {
    return storage_->width;
}
int PixelBuffer::height() const {
    return storage_->height;
}
int PixelBuffer::planeCount() const {
    return ov::kit::planeCount(storage_->format);
}
int PixelBuffer::stride(int plane) const {
    // An index past the array throws; one that only the format lacks reads a default entry.
    return storage_->planes.at(plane).stride;
}
int PixelBuffer::planeHeight(int plane) const {
    return rows(storage_->format, storage_->height, plane);
}
int PixelBuffer::planeRowBytes(int plane) const {
    return rowBytes(storage_->format, storage_->width, plane);
}
const std::uint8_t* PixelBuffer::plane(int plane) const {
    return storage_->planes.at(plane).data;
}
std::uint8_t* PixelBuffer::mutablePlane(int plane) const {
    // The storage is const but the bytes it points to are not, so writes show in every buffer
    // sharing it.
    return storage_->planes.at(plane).data;
}

}  // namespace ov::kit
