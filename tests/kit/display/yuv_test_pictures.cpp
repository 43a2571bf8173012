/*
 * Lays out one block of bytes as a 4:2:0 picture, fills it from the two sampling callbacks and
 * wraps it in a PixelBuffer that takes over ownership of the block.
 */
#include "tests/kit/display/yuv_test_pictures.hpp"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace ov::kit::testing {

PixelBuffer paddedYuvPicture(PixelFormat format, int width, int height, int padding, const LumaAt& luma,
                             const ChromaAt& chroma) {
    // Rounded up, so an odd last column or row still has a chroma sample: 19 columns give 10, one
    // row gives 1.
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    const int chromaPlanes = format == PixelFormat::nv12 ? 1 : 2;
    const int chromaRow = (format == PixelFormat::nv12 ? 2 * chromaWidth : chromaWidth) + padding;
    const int lumaRow = width + padding;
    // Sized for two chroma planes in either format. With NV12 the second one stays filled with
    // 0xee and is not passed on.
    auto memory = std::make_shared<std::vector<std::uint8_t>>(
        static_cast<std::size_t>(lumaRow) * height + static_cast<std::size_t>(chromaRow) * chromaHeight * 2,
        0xee);
    std::uint8_t* y = memory->data();
    std::uint8_t* firstChroma = y + static_cast<std::ptrdiff_t>(lumaRow) * height;
    std::uint8_t* secondChroma = firstChroma + static_cast<std::ptrdiff_t>(chromaRow) * chromaHeight;
    for (int r = 0; r < height; ++r) {
        for (int x = 0; x < width; ++x) y[r * lumaRow + x] = luma(x, r);
    }
    for (int r = 0; r < chromaHeight; ++r) {
        for (int x = 0; x < chromaWidth; ++x) {
            const auto [cb, cr] = chroma(x, r);
            if (format == PixelFormat::nv12) {
                firstChroma[r * chromaRow + 2 * x] = cb;
                firstChroma[r * chromaRow + 2 * x + 1] = cr;
            } else {
                firstChroma[r * chromaRow + x] = cb;
                secondChroma[r * chromaRow + x] = cr;
            }
        }
    }
    // The plane list is cut to two entries for NV12 and three for I420. These pointers stay valid
    // when `memory` is moved, since only the ownership moves, not the bytes.
    const PlaneMemory planes[3] = {{y, lumaRow}, {firstChroma, chromaRow}, {secondChroma, chromaRow}};
    return PixelBuffer::wrap(format, width, height, {planes, static_cast<std::size_t>(1 + chromaPlanes)},
                             std::move(memory));
}

}  // namespace ov::kit::testing
