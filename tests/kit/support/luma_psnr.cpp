/*
 * Sums the squared differences of two luma planes row by row, each plane with its own stride, and
 * turns their mean into decibels; the picture overload takes the size from its first picture.
 */
#include "tests/kit/support/luma_psnr.hpp"

#include <cmath>
#include <cstddef>

namespace ov::kit::testing {

double lumaPsnr(const std::uint8_t* a, int aStride, const std::uint8_t* b, int bStride, int width,
                int height) {
    double squared = 0;
    for (int r = 0; r < height; ++r) {
        const std::uint8_t* x = a + static_cast<std::ptrdiff_t>(r) * aStride;
        const std::uint8_t* y = b + static_cast<std::ptrdiff_t>(r) * bStride;
        for (int c = 0; c < width; ++c) {
            const double d = static_cast<double>(x[c]) - y[c];
            squared += d * d;
        }
    }
    const double mse = squared / (static_cast<double>(width) * height);
    // Identical planes would divide by zero. A mean squared error of 1 gives about 48.13.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

double lumaPsnr(const PixelBuffer& a, const PixelBuffer& b) {
    return lumaPsnr(a.plane(0), a.stride(0), b.plane(0), b.stride(0), a.width(), a.height());
}

}  // namespace ov::kit::testing
