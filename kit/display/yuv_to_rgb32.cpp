#include "kit/display/yuv_to_rgb32.hpp"

#include <algorithm>
#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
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
// Luma's offset of 16 taken off (16 · 255/219 · 64 = 1192.3) and half a step
// of the result (32) added for rounding; green has two rounded-down chroma
// parts, so its bias is one unit lower. Results outside 0-255 are clamped.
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
#if defined(__x86_64__)
    // Samples c to c + 15, each in the high byte of a 16-bit lane.
    __attribute__((target("avx2"))) void load16(int c, __m256i& cbHigh, __m256i& crHigh) const {
        cbHigh = _mm256_slli_epi16(_mm256_cvtepu8_epi16(load(cb + c)), 8);
        crHigh = _mm256_slli_epi16(_mm256_cvtepu8_epi16(load(cr + c)), 8);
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
#if defined(__x86_64__)
    __attribute__((target("avx2"))) void load16(int c, __m256i& cbHigh, __m256i& crHigh) const {
        const __m256i pairs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cbcr + 2 * c));
        cbHigh = _mm256_slli_epi16(pairs, 8);
        crHigh = _mm256_and_si256(pairs, _mm256_set1_epi16(static_cast<short>(0xff00)));
    }
#endif
};

// Pixels [from, to) of a pair of rows that share a row of chroma (the same
// row twice at an odd bottom edge); `from` is even.
template <typename Chroma>
void rowPair(const std::uint8_t* yTop, const std::uint8_t* yBottom, const Chroma& chroma, int from, int to,
             std::uint8_t* top, std::uint8_t* bottom) {
    for (int x = from; x < to; x += 2) {
        const ChromaTerms terms = chroma.at(x / 2);
        for (int column = x; column < std::min(x + 2, to); ++column) {
            pixel(yTop[column], terms, top + 4 * column);
            pixel(yBottom[column], terms, bottom + 4 * column);
        }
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

// A pair of rows from column `from` on, sixteen columns at a time; gives the first column it left.
template <typename Chroma>
int rowPairSse2(const std::uint8_t* yTop, const std::uint8_t* yBottom, const Chroma& chroma, int from,
                int width, std::uint8_t* top, std::uint8_t* bottom) {
    int x = from;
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

#if defined(__x86_64__)

// The SSE2 code's steps on 32 pixels: the same lanes side by side in two
// 128-bit halves, which AVX2 packs and unpacks each on its own.
#define OV_AVX2 __attribute__((target("avx2")))

struct ChromaTerms16 {
    __m256i red;
    __m256i green;
    __m256i blue;
};

OV_AVX2 ChromaTerms16 chromaTerms16(__m256i cbHigh, __m256i crHigh) {
    const __m256i flip = _mm256_set1_epi16(static_cast<short>(0x8000));
    const __m256i u = _mm256_xor_si256(cbHigh, flip);
    const __m256i v = _mm256_xor_si256(crHigh, flip);
    const __m256i bias = _mm256_set1_epi16(kBias);
    const __m256i red = _mm256_add_epi16(_mm256_mulhi_epi16(v, _mm256_set1_epi16(kCrR)), bias);
    const __m256i green = _mm256_sub_epi16(
        _mm256_sub_epi16(_mm256_set1_epi16(kGreenBias), _mm256_mulhi_epi16(u, _mm256_set1_epi16(kCbG))),
        _mm256_mulhi_epi16(v, _mm256_set1_epi16(kCrG)));
    const __m256i blue = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_srai_epi16(u, 1), _mm256_mulhi_epi16(u, _mm256_set1_epi16(kCbB))), bias);
    return {red, green, blue};
}

// Each chroma lane twice: pixels 0-7 and 16-23, then 8-15 and 24-31.
OV_AVX2 ChromaTerms16 lowHalves(const ChromaTerms16& t) {
    return {_mm256_unpacklo_epi16(t.red, t.red), _mm256_unpacklo_epi16(t.green, t.green),
            _mm256_unpacklo_epi16(t.blue, t.blue)};
}

OV_AVX2 ChromaTerms16 highHalves(const ChromaTerms16& t) {
    return {_mm256_unpackhi_epi16(t.red, t.red), _mm256_unpackhi_epi16(t.green, t.green),
            _mm256_unpackhi_epi16(t.blue, t.blue)};
}

OV_AVX2 __m256i channel16(__m256i lumaTerms, __m256i chromaTerms) {
    return _mm256_srai_epi16(_mm256_adds_epi16(lumaTerms, chromaTerms), kFractionBits);
}

// Thirty-two pixels of one row.
OV_AVX2 void pixels32(__m256i luma, const ChromaTerms16& low, const ChromaTerms16& high, std::uint8_t* rgb) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i factor = _mm256_set1_epi16(static_cast<short>(kY));
    const __m256i lumaLow = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, luma), factor);
    const __m256i lumaHigh = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, luma), factor);
    // Pixels 0-31 in order.
    const __m256i blue = _mm256_packus_epi16(channel16(lumaLow, low.blue), channel16(lumaHigh, high.blue));
    const __m256i green = _mm256_packus_epi16(channel16(lumaLow, low.green), channel16(lumaHigh, high.green));
    const __m256i red = _mm256_packus_epi16(channel16(lumaLow, low.red), channel16(lumaHigh, high.red));
    const __m256i opaque = _mm256_set1_epi8(static_cast<char>(0xff));
    const __m256i blueGreenLow = _mm256_unpacklo_epi8(blue, green);
    const __m256i blueGreenHigh = _mm256_unpackhi_epi8(blue, green);
    const __m256i redOpaqueLow = _mm256_unpacklo_epi8(red, opaque);
    const __m256i redOpaqueHigh = _mm256_unpackhi_epi8(red, opaque);
    const __m256i pixels0to3 = _mm256_unpacklo_epi16(blueGreenLow, redOpaqueLow);      // and 16-19
    const __m256i pixels4to7 = _mm256_unpackhi_epi16(blueGreenLow, redOpaqueLow);      // and 20-23
    const __m256i pixels8to11 = _mm256_unpacklo_epi16(blueGreenHigh, redOpaqueHigh);   // and 24-27
    const __m256i pixels12to15 = _mm256_unpackhi_epi16(blueGreenHigh, redOpaqueHigh);  // and 28-31
    auto* out = reinterpret_cast<__m256i*>(rgb);
    _mm256_storeu_si256(out, _mm256_permute2x128_si256(pixels0to3, pixels4to7, 0x20));
    _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(pixels8to11, pixels12to15, 0x20));
    _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(pixels0to3, pixels4to7, 0x31));
    _mm256_storeu_si256(out + 3, _mm256_permute2x128_si256(pixels8to11, pixels12to15, 0x31));
}

// A pair of rows, thirty-two columns at a time; gives the first column it left.
template <typename Chroma>
OV_AVX2 int rowPairAvx2(const std::uint8_t* yTop, const std::uint8_t* yBottom, const Chroma& chroma,
                        int width, std::uint8_t* top, std::uint8_t* bottom) {
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        __m256i cbHigh;
        __m256i crHigh;
        chroma.load16(x / 2, cbHigh, crHigh);
        const ChromaTerms16 terms = chromaTerms16(cbHigh, crHigh);
        const ChromaTerms16 low = lowHalves(terms);
        const ChromaTerms16 high = highHalves(terms);
        pixels32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(yTop + x)), low, high, top + 4 * x);
        pixels32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(yBottom + x)), low, high,
                 bottom + 4 * x);
    }
    // SSE2 code after this would run slower with the upper halves in use.
    _mm256_zeroupper();
    return x;
}

#undef OV_AVX2

bool processorHasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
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
#if defined(__x86_64__)
        if (kernel == YuvKernel::avx2 && processorHasAvx2()) {
            done = rowPairAvx2(yTop, yBottom, chroma, width, top, bottom);
        }
#endif
#if defined(__SSE2__)
        if (kernel != YuvKernel::portable)
            done = rowPairSse2(yTop, yBottom, chroma, done, width, top, bottom);
#endif
        rowPair(yTop, yBottom, chroma, done, width, top, bottom);
    }
}

const std::uint8_t* chromaRowStart(const PixelBuffer& picture, int plane, int row) {
    return picture.plane(plane) + static_cast<std::ptrdiff_t>(row) * picture.stride(plane);
}

}  // namespace

YuvKernel fastestYuvKernel() {
#if defined(__x86_64__)
    if (processorHasAvx2()) return YuvKernel::avx2;
#endif
#if defined(__SSE2__)
    return YuvKernel::sse2;
#else
    return YuvKernel::portable;
#endif
}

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
