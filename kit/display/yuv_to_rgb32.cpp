#include "kit/display/yuv_to_rgb32.hpp"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ov::kit {

namespace {

// BT.709 with video-range YCbCr in and full-range RGB out, in units of 1/64
// so that every sum fits 16 bits. Luma gives 255/219 per step above 16; Cr
// gives red 1.5748 · 255/224 per step away from 128 and Cb gives blue
// 1.8556 · 255/224; green loses 0.0722/0.7152 of blue's chroma part and
// 0.2126/0.7152 of red's. Luma's part is (Y · kY) >> 8 and each chroma part
// ((C - 128) · k) >> 8, both rounded down: the factors are in units of 2^-14,
// what SSE2 gets from the high half of a 16-bit product with the sample in
// the high byte. Blue's factor of 2.1124 does not fit 16 bits: its whole 2
// is a shift, the rest a product.
constexpr int kY = 19077;    // 255/219
constexpr int kCrR = 29372;  // 1.7927
constexpr int kCbG = 3494;   // 0.2132
constexpr int kCrG = 8731;   // 0.5329
constexpr int kCbB = 1842;   // 2.1124 - 2
// Luma's offset of 16 with half a unit for rounding; green's rounded-down
// chroma parts are two, so its bias is one unit lower.
constexpr int kBias = -1160;
constexpr int kGreenBias = -1161;
constexpr int kFractionBits = 6;

// What one chroma sample adds to each channel, biases included.
struct ChromaTerms {
    int red;
    int green;
    int blue;
};

ChromaTerms chromaTerms(int cb, int cr) {
    const int u = cb - 128;
    const int v = cr - 128;
    return {((v * kCrR) >> 8) + kBias, kGreenBias - ((u * kCbG) >> 8) - ((v * kCrG) >> 8),
            u * 128 + ((u * kCbB) >> 8) + kBias};
}

std::uint8_t channel(int lumaTerm, int chromaTerm) {
    return static_cast<std::uint8_t>(std::clamp((lumaTerm + chromaTerm) >> kFractionBits, 0, 255));
}

void pixel(std::uint8_t luma, const ChromaTerms& chroma, std::uint8_t* rgb) {
    const int lumaTerm = (luma * kY) >> 8;
    rgb[0] = channel(lumaTerm, chroma.blue);
    rgb[1] = channel(lumaTerm, chroma.green);
    rgb[2] = channel(lumaTerm, chroma.red);
    rgb[3] = 0xff;
}

#if defined(__SSE2__)

__m128i load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

#endif

// One row of chroma in separate Cb and Cr planes (I420).
struct PlanarChroma {
    const std::uint8_t* cb;
    const std::uint8_t* cr;

    ChromaTerms at(int c) const { return chromaTerms(cb[c], cr[c]); }

#if defined(__SSE2__)
    // Samples c to c + 7, each in the high byte of a 16-bit lane.
    void load8(int c, __m128i& cbHigh, __m128i& crHigh) const {
        const __m128i zero = _mm_setzero_si128();
        cbHigh = _mm_unpacklo_epi8(zero, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + c)));
        crHigh = _mm_unpacklo_epi8(zero, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + c)));
    }
#endif
};

// One row of chroma as Cb, Cr pairs (NV12).
struct PairedChroma {
    const std::uint8_t* cbcr;

    ChromaTerms at(int c) const { return chromaTerms(cbcr[2 * c], cbcr[2 * c + 1]); }

#if defined(__SSE2__)
    void load8(int c, __m128i& cbHigh, __m128i& crHigh) const {
        const __m128i pairs = load(cbcr + 2 * c);  // Cb in the low byte of each 16-bit lane, Cr in the high
        cbHigh = _mm_slli_epi16(pairs, 8);
        crHigh = _mm_and_si128(pairs, _mm_set1_epi16(static_cast<short>(0xff00)));
    }
#endif
};

// Pixels [from, to) of a pair of rows that share a row of chroma (the same row twice at an odd bottom edge).
template <typename Chroma>
void rowPair(const std::uint8_t* yTop, const std::uint8_t* yBottom, const Chroma& chroma, int from, int to,
             std::uint8_t* top, std::uint8_t* bottom) {
    for (int x = from; x < to; ++x) {
        const ChromaTerms terms = chroma.at(x / 2);
        pixel(yTop[x], terms, top + 4 * x);
        pixel(yBottom[x], terms, bottom + 4 * x);
    }
}

#if defined(__SSE2__)

// Chroma parts as eight 16-bit lanes per channel; the lanes of every part stay
// within 16 bits, and so does their sum with luma's but for blue's, which
// saturates only where the pixel's blue is 255 anyway.
struct ChromaTerms8 {
    __m128i red;
    __m128i green;
    __m128i blue;
};

ChromaTerms8 chromaTerms8(__m128i cbHigh, __m128i crHigh) {
    // (C - 128) · 256 as a signed lane.
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i u = _mm_xor_si128(cbHigh, flip);
    const __m128i v = _mm_xor_si128(crHigh, flip);
    const __m128i bias = _mm_set1_epi16(kBias);
    const __m128i red = _mm_add_epi16(_mm_mulhi_epi16(v, _mm_set1_epi16(kCrR)), bias);
    const __m128i green =
        _mm_sub_epi16(_mm_sub_epi16(_mm_set1_epi16(kGreenBias), _mm_mulhi_epi16(u, _mm_set1_epi16(kCbG))),
                      _mm_mulhi_epi16(v, _mm_set1_epi16(kCrG)));
    const __m128i blue =
        _mm_add_epi16(_mm_add_epi16(_mm_srai_epi16(u, 1), _mm_mulhi_epi16(u, _mm_set1_epi16(kCbB))), bias);
    return {red, green, blue};
}

// Each chroma lane twice, for the two pixels it covers: pixels 0-7, then 8-15.
ChromaTerms8 leftHalf(const ChromaTerms8& t) {
    return {_mm_unpacklo_epi16(t.red, t.red), _mm_unpacklo_epi16(t.green, t.green),
            _mm_unpacklo_epi16(t.blue, t.blue)};
}

ChromaTerms8 rightHalf(const ChromaTerms8& t) {
    return {_mm_unpackhi_epi16(t.red, t.red), _mm_unpackhi_epi16(t.green, t.green),
            _mm_unpackhi_epi16(t.blue, t.blue)};
}

// Eight channel values from luma's and chroma's parts of eight pixels, as bytes in 16-bit lanes.
__m128i channel8(__m128i lumaTerms, __m128i chromaTerms) {
    return _mm_srai_epi16(_mm_adds_epi16(lumaTerms, chromaTerms), kFractionBits);
}

// Sixteen pixels of one row.
void pixels16(__m128i luma, const ChromaTerms8& left, const ChromaTerms8& right, std::uint8_t* rgb) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i factor = _mm_set1_epi16(static_cast<short>(kY));
    const __m128i lumaLeft = _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, luma), factor);
    const __m128i lumaRight = _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, luma), factor);
    const __m128i blue = _mm_packus_epi16(channel8(lumaLeft, left.blue), channel8(lumaRight, right.blue));
    const __m128i green = _mm_packus_epi16(channel8(lumaLeft, left.green), channel8(lumaRight, right.green));
    const __m128i red = _mm_packus_epi16(channel8(lumaLeft, left.red), channel8(lumaRight, right.red));
    const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xff));
    const __m128i blueGreenLow = _mm_unpacklo_epi8(blue, green);
    const __m128i blueGreenHigh = _mm_unpackhi_epi8(blue, green);
    const __m128i redOpaqueLow = _mm_unpacklo_epi8(red, opaque);
    const __m128i redOpaqueHigh = _mm_unpackhi_epi8(red, opaque);
    auto* out = reinterpret_cast<__m128i*>(rgb);
    _mm_storeu_si128(out, _mm_unpacklo_epi16(blueGreenLow, redOpaqueLow));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(blueGreenLow, redOpaqueLow));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(blueGreenHigh, redOpaqueHigh));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(blueGreenHigh, redOpaqueHigh));
}

// A pair of rows, sixteen columns at a time; gives the first column it left.
template <typename Chroma>
int rowPairSse2(const std::uint8_t* yTop, const std::uint8_t* yBottom, const Chroma& chroma, int width,
                std::uint8_t* top, std::uint8_t* bottom) {
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i cbHigh;
        __m128i crHigh;
        chroma.load8(x / 2, cbHigh, crHigh);
        const ChromaTerms8 terms = chromaTerms8(cbHigh, crHigh);
        const ChromaTerms8 left = leftHalf(terms);
        const ChromaTerms8 right = rightHalf(terms);
        pixels16(load(yTop + x), left, right, top + 4 * x);
        pixels16(load(yBottom + x), left, right, bottom + 4 * x);
    }
    return x;
}

#endif

// Every pair of rows, with `chromaRow(n)` giving chroma row n.
template <typename ChromaRow>
void convertRowPairs(const PixelBuffer& picture, ChromaRow chromaRow, std::uint8_t* rgb, int rgbStride,
                     [[maybe_unused]] YuvKernel kernel) {
    const int width = picture.width();
    const int height = picture.height();
    for (int row = 0; row < height; row += 2) {
        const bool pair = row + 1 < height;
        const std::uint8_t* yTop = picture.plane(0) + static_cast<std::ptrdiff_t>(row) * picture.stride(0);
        const std::uint8_t* yBottom = pair ? yTop + picture.stride(0) : yTop;
        std::uint8_t* top = rgb + static_cast<std::ptrdiff_t>(row) * rgbStride;
        std::uint8_t* bottom = pair ? top + rgbStride : top;
        const auto chroma = chromaRow(row / 2);
        int done = 0;
#if defined(__SSE2__)
        if (kernel == YuvKernel::fastest) done = rowPairSse2(yTop, yBottom, chroma, width, top, bottom);
#endif
        rowPair(yTop, yBottom, chroma, done, width, top, bottom);
    }
}

const std::uint8_t* chromaRowStart(const PixelBuffer& picture, int plane, int row) {
    return picture.plane(plane) + static_cast<std::ptrdiff_t>(row) * picture.stride(plane);
}

}  // namespace

bool convertYuvToRgb32(const PixelBuffer& picture, std::uint8_t* rgb, int rgbStride, YuvKernel kernel) {
    if (!picture) return false;
    switch (picture.format()) {
        case PixelFormat::i420:
            convertRowPairs(
                picture,
                [&](int row) {
                    return PlanarChroma{chromaRowStart(picture, 1, row), chromaRowStart(picture, 2, row)};
                },
                rgb, rgbStride, kernel);
            return true;
        case PixelFormat::nv12:
            convertRowPairs(
                picture, [&](int row) { return PairedChroma{chromaRowStart(picture, 1, row)}; }, rgb,
                rgbStride, kernel);
            return true;
        case PixelFormat::bgra:
            break;
    }
    return false;
}

}  // namespace ov::kit
