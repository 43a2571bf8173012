#include "kit/codec/bgra_to_i420.hpp"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ov::kit {

namespace {

// BT.709 with full-range RGB in and video-range YCbCr out, in units of
// 2^-15: luma is 219/255 of (0.2126 R + 0.7152 G + 0.0722 B); Cb and Cr are
// 224/255 of (B - Y) / 1.8556 and (R - Y) / 1.5748.
constexpr int kShift = 15;
constexpr int kYR = 5983, kYG = 20127, kYB = 2032;
constexpr int kCbR = -3298, kCbG = -11094, kCbB = 14392;
constexpr int kCrR = 14392, kCrG = -13072, kCrB = -1320;
// Offsets with rounding: 16 for luma; 128 for chroma, whose sums hold four pixels (two more bits).
constexpr int kYOffset = (16 << kShift) + (1 << (kShift - 1));
constexpr int kCOffset = (128 << (kShift + 2)) + (1 << (kShift + 1));

std::uint8_t luma(const std::uint8_t* p) {
    return static_cast<std::uint8_t>((kYR * p[2] + kYG * p[1] + kYB * p[0] + kYOffset) >> kShift);
}

// Luma of pixels [from, to) of one row.
void lumaRow(const std::uint8_t* row, std::uint8_t* y, int from, int to) {
    for (int x = from; x < to; ++x) y[x] = luma(row + 4 * x);
}

// Chroma of blocks [from, to) of a pair of rows (the same row twice at an odd bottom edge).
void chromaRow(const std::uint8_t* top, const std::uint8_t* bottom, int width, std::uint8_t* cb,
               std::uint8_t* cr, int from, int to) {
    for (int c = from; c < to; ++c) {
        const int left = 8 * c;
        const int right = 2 * c + 1 < width ? left + 4 : left;
        int sum[3];
        for (int k = 0; k < 3; ++k)
            sum[k] = top[left + k] + top[right + k] + bottom[left + k] + bottom[right + k];
        cb[c] = static_cast<std::uint8_t>((kCbR * sum[2] + kCbG * sum[1] + kCbB * sum[0] + kCOffset) >>
                                          (kShift + 2));
        cr[c] = static_cast<std::uint8_t>((kCrR * sum[2] + kCrG * sum[1] + kCrB * sum[0] + kCOffset) >>
                                          (kShift + 2));
    }
}

#if defined(__SSE2__)

// The sums of neighbouring 32-bit lanes of a (pixels 0, 1) and b (pixels 2, 3):
// one value per pixel, whose products pmaddwd left in two lanes.
__m128i pairSums(__m128i a, __m128i b) {
    const __m128 af = _mm_castsi128_ps(a);
    const __m128 bf = _mm_castsi128_ps(b);
    const __m128i even = _mm_castps_si128(_mm_shuffle_ps(af, bf, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(af, bf, _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm_add_epi32(even, odd);
}

// Four 16-bit B, G, R, A pixel lanes ... weighted: one 32-bit value per pixel, unshifted.
__m128i weigh(__m128i pixels01, __m128i pixels23, __m128i weights) {
    return pairSums(_mm_madd_epi16(pixels01, weights), _mm_madd_epi16(pixels23, weights));
}

__m128i weights(int b, int g, int r) {
    return _mm_setr_epi16(static_cast<short>(b), static_cast<short>(g), static_cast<short>(r), 0,
                          static_cast<short>(b), static_cast<short>(g), static_cast<short>(r), 0);
}

// Eight pixels' luma from two registers of four BGRA pixels each.
__m128i luma8(__m128i first, __m128i second) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i w = weights(kYB, kYG, kYR);
    const __m128i offset = _mm_set1_epi32(kYOffset);
    const __m128i low = _mm_srai_epi32(
        _mm_add_epi32(weigh(_mm_unpacklo_epi8(first, zero), _mm_unpackhi_epi8(first, zero), w), offset),
        kShift);
    const __m128i high = _mm_srai_epi32(
        _mm_add_epi32(weigh(_mm_unpacklo_epi8(second, zero), _mm_unpackhi_epi8(second, zero), w), offset),
        kShift);
    return _mm_packs_epi32(low, high);  // eight 16-bit values
}

// The 2 × 2 sums of four BGRA pixels of two rows: B, G, R, A of block 0 and block 1 as 16-bit lanes.
__m128i blockSums(__m128i top, __m128i bottom) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_add_epi16(_mm_unpacklo_epi8(top, zero), _mm_unpacklo_epi8(bottom, zero));
    const __m128i high = _mm_add_epi16(_mm_unpackhi_epi8(top, zero), _mm_unpackhi_epi8(bottom, zero));
    return _mm_unpacklo_epi64(_mm_add_epi16(low, _mm_srli_si128(low, 8)),
                              _mm_add_epi16(high, _mm_srli_si128(high, 8)));
}

// Four chroma values of one kind from the block sums of blocks 0-1 and 2-3.
__m128i chroma4(__m128i blocks01, __m128i blocks23, __m128i w) {
    return _mm_srai_epi32(_mm_add_epi32(weigh(blocks01, blocks23, w), _mm_set1_epi32(kCOffset)), kShift + 2);
}

__m128i load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

void store4(std::uint8_t* to, __m128i values32) {
    const __m128i words = _mm_packs_epi32(values32, values32);
    const __m128i bytes = _mm_packus_epi16(words, words);
    const int four = _mm_cvtsi128_si32(bytes);
    std::copy_n(reinterpret_cast<const std::uint8_t*>(&four), 4, to);
}

// A pair of rows, eight columns at a time; gives the first column it left.
int rowPairSse2(const std::uint8_t* top, const std::uint8_t* bottom, int width, std::uint8_t* yTop,
                std::uint8_t* yBottom, std::uint8_t* cb, std::uint8_t* cr) {
    const __m128i cbWeights = weights(kCbB, kCbG, kCbR);
    const __m128i crWeights = weights(kCrB, kCrG, kCrR);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m128i t0 = load(top + 4 * x);
        const __m128i t1 = load(top + 4 * x + 16);
        const __m128i b0 = load(bottom + 4 * x);
        const __m128i b1 = load(bottom + 4 * x + 16);
        const __m128i lumaTop = luma8(t0, t1);
        const __m128i lumaBottom = luma8(b0, b1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(yTop + x), _mm_packus_epi16(lumaTop, lumaTop));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(yBottom + x), _mm_packus_epi16(lumaBottom, lumaBottom));
        const __m128i blocks01 = blockSums(t0, b0);
        const __m128i blocks23 = blockSums(t1, b1);
        store4(cb + x / 2, chroma4(blocks01, blocks23, cbWeights));
        store4(cr + x / 2, chroma4(blocks01, blocks23, crWeights));
    }
    return x;
}

#endif

}  // namespace

void convertBgraToI420(const std::uint8_t* bgra, int bgraStride, int width, int height,
                       const I420Planes& target) {
    const int chromaWidth = (width + 1) / 2;
    for (int row = 0; row < height; row += 2) {
        const std::uint8_t* top = bgra + static_cast<std::ptrdiff_t>(row) * bgraStride;
        const bool pair = row + 1 < height;
        const std::uint8_t* bottom = pair ? top + bgraStride : top;
        std::uint8_t* yTop = target.y + static_cast<std::ptrdiff_t>(row) * target.yStride;
        std::uint8_t* yBottom = pair ? yTop + target.yStride : yTop;
        std::uint8_t* cb = target.cb + static_cast<std::ptrdiff_t>(row / 2) * target.cbStride;
        std::uint8_t* cr = target.cr + static_cast<std::ptrdiff_t>(row / 2) * target.crStride;
        int done = 0;
#if defined(__SSE2__)
        done = rowPairSse2(top, bottom, width, yTop, yBottom, cb, cr);
#endif
        lumaRow(top, yTop, done, width);
        if (pair) lumaRow(bottom, yBottom, done, width);
        chromaRow(top, bottom, width, cb, cr, done / 2, chromaWidth);
    }
}

}  // namespace ov::kit
