#include "kit/display/plane_scaler.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ov::kit {

namespace {

constexpr int kWeightBits = 14;
constexpr int kWholeWeight = 1 << kWeightBits;
// Down the columns the products of samples and weights are summed exactly and
// the sum rounded once to 1/128 of a step, at most 255 · 128, what a signed
// 16-bit lane holds; a flat area so stays exactly flat however many rows meet
// in one. Along the rows the sum of those times weights is rounded to whole
// steps.
constexpr int kFilteredBits = 7;
constexpr int kColumnShift = kWeightBits - kFilteredBits;
constexpr int kColumnHalf = 1 << (kColumnShift - 1);
constexpr int kRowShift = kWeightBits + kFilteredBits;
// Target samples per group of the filter's weights.
constexpr int kGroup = 8;
// The source rows of the target row this many rows on are asked of memory
// ahead: the picture comes fresh from the decoder, rarely in this core's caches.
constexpr int kPrefetchAhead = 2;

int columnSum(int sum) {
    return (sum + kColumnHalf) >> kColumnShift;
}

int rowSum(int sum) {
    return (sum + (1 << (kRowShift - 1))) >> kRowShift;
}

// The overlap of source sample `sample` with the window [from, to).
double overlap(int sample, double from, double to) {
    return std::max(std::min(to, sample + 1.0) - std::max(from, static_cast<double>(sample)), 0.0);
}

// Weights in units of 2^-14 that add up to 2^14, from shares that add up to
// one: each rounded down, and the units left over one each to those that
// lost most, which keeps every weight within a unit of its share.
std::vector<int> fixedPointWeights(const std::vector<double>& shares) {
    std::vector<int> weights(shares.size());
    std::vector<std::pair<double, std::size_t>> lost(shares.size());
    int sum = 0;
    for (std::size_t t = 0; t < shares.size(); ++t) {
        const double exact = shares[t] * kWholeWeight;
        weights[t] = static_cast<int>(std::floor(exact));
        sum += weights[t];
        lost[t] = {exact - weights[t], t};
    }
    std::sort(lost.begin(), lost.end(), std::greater<>());
    const auto left =
        static_cast<std::size_t>(std::clamp(kWholeWeight - sum, 0, static_cast<int>(shares.size())));
    for (std::size_t i = 0; i < left; ++i) ++weights[lost[i].second];
    return weights;
}

// A filtered row for the row pass: the source's samples, then zeros for taps
// past its end, and what the AVX2 code loads past a group's last tap.
std::size_t paddedRowLength(const ResampleFilter& columns) {
    return static_cast<std::size_t>(columns.sourceLength + columns.taps + 2 * kGroup);
}

// Where `tap`'s weight of `target` lies in ResampleFilter::weights.
std::size_t weightIndex(int taps, int target, int tap) {
    return static_cast<std::size_t>(target / kGroup) * kGroup * taps +
           static_cast<std::size_t>(tap / 2 * 2 * kGroup + target % kGroup * 2 + tap % 2);
}

#if defined(__SSE2__)

__m128i load(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

void store(void* p, __m128i value) {
    _mm_storeu_si128(static_cast<__m128i*>(p), value);
}

__m128i load32(const std::int16_t* p) {
    int value = 0;
    std::memcpy(&value, p, sizeof value);
    return _mm_cvtsi32_si128(value);
}

#endif

#if defined(__x86_64__)

#define OV_AVX2 __attribute__((target("avx2")))
#define OV_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

bool runsAvx2(YuvKernel kernel) {
    return kernel == YuvKernel::avx2 && fastestYuvKernel() == YuvKernel::avx2;
}

#endif

// Down the columns: `length` filtered samples from the source rows a target
// row's taps read, with the taps' weights, none of which weighs nothing.
struct ColumnTaps {
    const std::uint8_t* const* rows;
    const int* weights;
    int count;
};

#if defined(__SSE2__)

// Two weights in a 32-bit lane, as the products of pairs of 16-bit samples
// and weights take them.
int weightPair(int first, int second) {
    return static_cast<int>(static_cast<std::uint32_t>(second) << 16 | static_cast<std::uint32_t>(first));
}

// The products of sixteen columns' `first` and `second` samples with the
// pair of `weights`, summed by column: columns 0-3, 4-7, 8-11 and 12-15.
void pairProductsSse2(__m128i first, __m128i second, __m128i weights, __m128i (&products)[4]) {
    const __m128i zero = _mm_setzero_si128();
    // Each column's first sample, then its second.
    const __m128i low = _mm_unpacklo_epi8(first, second);
    const __m128i high = _mm_unpackhi_epi8(first, second);
    products[0] = _mm_madd_epi16(_mm_unpacklo_epi8(low, zero), weights);
    products[1] = _mm_madd_epi16(_mm_unpackhi_epi8(low, zero), weights);
    products[2] = _mm_madd_epi16(_mm_unpacklo_epi8(high, zero), weights);
    products[3] = _mm_madd_epi16(_mm_unpackhi_epi8(high, zero), weights);
}

// Two sums of four columns rounded, as eight filtered samples.
__m128i roundedColumnSums(__m128i first, __m128i second) {
    return _mm_packs_epi32(_mm_srai_epi32(first, kColumnShift), _mm_srai_epi32(second, kColumnShift));
}

// Sixteen columns at a time; gives the first column it left. Taps are read
// in pairs into sums that start at the rounding's half; an odd one out is
// paired instead with samples of one weighing that half, and its products
// start the sums. The sums are added to one by one: a loop over them keeps
// them in memory rather than in registers.
int columnPassSse2(const ColumnTaps& taps, int from, int length, std::int16_t* out) {
    const int last = taps.count - 1;
    const bool odd = taps.count % 2 != 0;
    const __m128i ones = _mm_set1_epi8(1);
    const __m128i lastWeights = _mm_set1_epi32(weightPair(taps.weights[last], kColumnHalf));
    const __m128i half = _mm_set1_epi32(kColumnHalf);
    int x = from;
    for (; x + 16 <= length; x += 16) {
        __m128i sums[4] = {half, half, half, half};
        if (odd) pairProductsSse2(load(taps.rows[last] + x), ones, lastWeights, sums);
        for (int t = 0; t + 1 < taps.count; t += 2) {
            __m128i products[4];
            pairProductsSse2(load(taps.rows[t] + x), load(taps.rows[t + 1] + x),
                             _mm_set1_epi32(weightPair(taps.weights[t], taps.weights[t + 1])), products);
            sums[0] = _mm_add_epi32(sums[0], products[0]);
            sums[1] = _mm_add_epi32(sums[1], products[1]);
            sums[2] = _mm_add_epi32(sums[2], products[2]);
            sums[3] = _mm_add_epi32(sums[3], products[3]);
        }
        store(out + x, roundedColumnSums(sums[0], sums[1]));
        store(out + x + 8, roundedColumnSums(sums[2], sums[3]));
    }
    return x;
}

// Two taps, sixteen columns at a time; gives the first column it left.
// `blend` makes eight filtered samples of the lighter and the heavier tap's
// samples, each in the high byte of a 16-bit lane.
template <typename Blend>
int twoTapLoopSse2(const std::uint8_t* light, const std::uint8_t* heavy, int from, int length,
                   std::int16_t* out, Blend blend) {
    const __m128i zero = _mm_setzero_si128();
    int x = from;
    for (; x + 16 <= length; x += 16) {
        const __m128i lightSamples = load(light + x);
        const __m128i heavySamples = load(heavy + x);
        store(out + x, blend(_mm_unpacklo_epi8(zero, lightSamples), _mm_unpacklo_epi8(zero, heavySamples)));
        store(out + x + 8,
              blend(_mm_unpackhi_epi8(zero, lightSamples), _mm_unpackhi_epi8(zero, heavySamples)));
    }
    return x;
}

// Two taps as one product, as twoTapPassAvx2 takes them, with the unsigned
// high product SSE2 has: the lighter tap's weight w times d = s0 - s1, s0
// the lighter tap's sample, made positive as d + 2^8, which adds 2^2 · w:
// (2^7 · (d + 2^8) · 2^3 · w) >> 16 = ((d + 2^8) · w) >> 6, rounded by
// halving it with one added. 2^3 · w fits 16 bits below 2^13; equal weights,
// 2^13 each, need neither product nor rounding: 2^6 · (s0 + s1).
int twoTapPassSse2(const ColumnTaps& taps, int from, int length, std::int16_t* out) {
    static_assert(kWeightBits == 14 && kFilteredBits == 7);
    const int light = taps.weights[0] <= taps.weights[1] ? 0 : 1;
    const int weight = taps.weights[light];
    const std::uint8_t* lightRow = taps.rows[light];
    const std::uint8_t* heavyRow = taps.rows[1 - light];
    if (weight == kWholeWeight / 2) {
        return twoTapLoopSse2(lightRow, heavyRow, from, length, out, [](__m128i first, __m128i second) {
            return _mm_srli_epi16(_mm_avg_epu16(first, second), 1);
        });
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i all = _mm_set1_epi16(-1);
    const __m128i productWeight = _mm_set1_epi16(static_cast<short>(8 * weight));
    const __m128i offset = _mm_set1_epi16(static_cast<short>(2 * weight));
    return twoTapLoopSse2(lightRow, heavyRow, from, length, out, [&](__m128i lighter, __m128i heavier) {
        // 2^7 · (d + 2^8): the mean of 2^8 · s0 and 2^16 - 1 - 2^8 · s1, rounded up.
        const __m128i difference = _mm_avg_epu16(lighter, _mm_xor_si128(heavier, all));
        const __m128i blend = _mm_avg_epu16(_mm_mulhi_epu16(difference, productWeight), zero);
        return _mm_sub_epi16(_mm_add_epi16(_mm_srli_epi16(heavier, 1), blend), offset);
    });
}

#endif

#if defined(__x86_64__)

OV_AVX2_INLINE __m256i load256(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

// What pairProductsSse2 gives, for thirty-two columns. Unpacking works
// within 128-bit halves: columns 0-3 and 16-19, 4-7 and 20-23, 8-11 and
// 24-27, then 12-15 and 28-31.
OV_AVX2_INLINE void pairProductsAvx2(__m256i first, __m256i second, __m256i weights, __m256i (&products)[4]) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low = _mm256_unpacklo_epi8(first, second);
    const __m256i high = _mm256_unpackhi_epi8(first, second);
    products[0] = _mm256_madd_epi16(_mm256_unpacklo_epi8(low, zero), weights);
    products[1] = _mm256_madd_epi16(_mm256_unpackhi_epi8(low, zero), weights);
    products[2] = _mm256_madd_epi16(_mm256_unpacklo_epi8(high, zero), weights);
    products[3] = _mm256_madd_epi16(_mm256_unpackhi_epi8(high, zero), weights);
}

// What roundedColumnSums gives, for two sums of eight columns within 128-bit halves.
OV_AVX2_INLINE __m256i roundedColumnSums256(__m256i first, __m256i second) {
    return _mm256_packs_epi32(_mm256_srai_epi32(first, kColumnShift),
                              _mm256_srai_epi32(second, kColumnShift));
}

// Thirty-two columns at a time, as columnPassSse2; gives the first column it left.
OV_AVX2 int columnPassAvx2(const ColumnTaps& taps, int length, std::int16_t* out) {
    const int last = taps.count - 1;
    const bool odd = taps.count % 2 != 0;
    const __m256i ones = _mm256_set1_epi8(1);
    const __m256i lastWeights = _mm256_set1_epi32(weightPair(taps.weights[last], kColumnHalf));
    const __m256i half = _mm256_set1_epi32(kColumnHalf);
    int x = 0;
    for (; x + 32 <= length; x += 32) {
        __m256i sums[4] = {half, half, half, half};
        if (odd) pairProductsAvx2(load256(taps.rows[last] + x), ones, lastWeights, sums);
        for (int t = 0; t + 1 < taps.count; t += 2) {
            __m256i products[4];
            pairProductsAvx2(load256(taps.rows[t] + x), load256(taps.rows[t + 1] + x),
                             _mm256_set1_epi32(weightPair(taps.weights[t], taps.weights[t + 1])), products);
            sums[0] = _mm256_add_epi32(sums[0], products[0]);
            sums[1] = _mm256_add_epi32(sums[1], products[1]);
            sums[2] = _mm256_add_epi32(sums[2], products[2]);
            sums[3] = _mm256_add_epi32(sums[3], products[3]);
        }
        // Columns 0-7 and 16-23, then 8-15 and 24-31.
        const __m256i low = roundedColumnSums256(sums[0], sums[1]);
        const __m256i high = roundedColumnSums256(sums[2], sums[3]);
        auto* to = reinterpret_cast<__m256i*>(out + x);
        _mm256_storeu_si256(to, _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(to + 1, _mm256_permute2x128_si256(low, high, 0x31));
    }
    // SSE2 code after this would run slower with the upper halves in use.
    _mm256_zeroupper();
    return x;
}

// Two taps, sixteen columns at a time; gives the first column it left. The
// weights add up to 2^14, so the sum of the products is 2^14 · s1 + w0 · d,
// with d = s0 - s1: one product, whose rounding the rounded high half of a
// 16-bit product gives exactly, (d · 2^7 · 2 · w0 + 2^14) >> 15 =
// (d · w0 + 2^6) >> 7, as neither weight reaches 2^14.
OV_AVX2 int twoTapPassAvx2(const ColumnTaps& taps, int length, std::int16_t* out) {
    static_assert(kWeightBits == 14 && kFilteredBits == 7);
    const __m256i weight = _mm256_set1_epi16(static_cast<short>(2 * taps.weights[0]));
    int x = 0;
    for (; x + 16 <= length; x += 16) {
        const __m256i first = _mm256_cvtepu8_epi16(load(taps.rows[0] + x));
        const __m256i second = _mm256_cvtepu8_epi16(load(taps.rows[1] + x));
        const __m256i difference = _mm256_slli_epi16(_mm256_sub_epi16(first, second), kFilteredBits);
        const __m256i sum = _mm256_add_epi16(_mm256_slli_epi16(second, kFilteredBits),
                                             _mm256_mulhrs_epi16(difference, weight));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), sum);
    }
    _mm256_zeroupper();
    return x;
}

#endif

void columnPass(const ColumnTaps& taps, int length, std::int16_t* out, [[maybe_unused]] YuvKernel kernel) {
    int x = 0;
#if defined(__x86_64__)
    if (runsAvx2(kernel))
        x = taps.count == 2 ? twoTapPassAvx2(taps, length, out) : columnPassAvx2(taps, length, out);
#endif
#if defined(__SSE2__)
    if (kernel != YuvKernel::portable)
        x = taps.count == 2 ? twoTapPassSse2(taps, x, length, out) : columnPassSse2(taps, x, length, out);
#endif
    for (; x < length; ++x) {
        int sum = 0;
        for (int t = 0; t < taps.count; ++t) sum += taps.rows[t][x] * taps.weights[t];
        out[x] = static_cast<std::int16_t>(columnSum(sum));
    }
}

#if defined(__SSE2__)

// The pairs of filtered samples that taps `tap` and `tap + 1` of four target
// samples read, whose first taps are `first`.
__m128i pairs4(const std::int16_t* filtered, const int* first, int tap) {
    return _mm_unpacklo_epi64(
        _mm_unpacklo_epi32(load32(filtered + first[0] + tap), load32(filtered + first[1] + tap)),
        _mm_unpacklo_epi32(load32(filtered + first[2] + tap), load32(filtered + first[3] + tap)));
}

__m128i roundedRowSum(__m128i sum) {
    return _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1 << (kRowShift - 1))), kRowShift);
}

// Eight target samples from `x` on: the pairs of filtered samples their taps
// read times the pairs' weights, summed and rounded.
__m128i rowSums8Sse2(const ResampleFilter& columns, const std::int16_t* filtered, int x) {
    const int* first = columns.first.data() + x;
    const std::int16_t* weights = columns.weights.data() + weightIndex(columns.taps, x, 0);
    __m128i low = _mm_setzero_si128();
    __m128i high = low;
    for (int tap = 0; tap < columns.taps; tap += 2) {
        const std::int16_t* pairWeights = weights + tap * kGroup;
        low = _mm_add_epi32(low, _mm_madd_epi16(pairs4(filtered, first, tap), load(pairWeights)));
        high = _mm_add_epi32(high, _mm_madd_epi16(pairs4(filtered, first + 4, tap), load(pairWeights + 8)));
    }
    return _mm_packs_epi32(roundedRowSum(low), roundedRowSum(high));
}

// Eight target samples at a time from `from` on; gives the first it left.
int rowPassSse2(const ResampleFilter& columns, const std::int16_t* filtered, int from, std::uint8_t* out) {
    int x = from;
    for (; x + kGroup <= columns.targetLength; x += kGroup) {
        const __m128i samples = rowSums8Sse2(columns, filtered, x);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(samples, samples));
    }
    return x;
}

#endif

#if defined(__x86_64__)

// The pairs of filtered samples that taps `tap` and `tap + 1` of eight target
// samples read, where the eight first taps lie within sixteen samples: two
// loads, one at an even and one at an odd sample, hold every pair in a 32-bit
// lane, and a permutation of each gives the pairs; `pairAt` is each sample's
// first tap from the group's, halved, and `odd` has the sign bit of the lanes
// whose first tap is an odd number of samples on.
OV_AVX2_INLINE __m256i nearPairs(const std::int16_t* groupFirst, int tap, __m256i pairAt, __m256i odd) {
    const __m256i even = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(groupFirst + tap)), pairAt);
    const __m256i shifted = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(groupFirst + tap + 1)), pairAt);
    return _mm256_castps_si256(
        _mm256_blendv_ps(_mm256_castsi256_ps(even), _mm256_castsi256_ps(shifted), _mm256_castsi256_ps(odd)));
}

// The SSE2 code's sums for a group of eight target samples, with their first
// taps and their weights, its pairs from two loads where they lie near each
// other, from a gather where not.
OV_AVX2_INLINE __m256i rowSums8Avx2(const int* firstTaps, const std::int16_t* weights, int taps,
                                    const std::int16_t* filtered) {
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(firstTaps));
    const bool near = firstTaps[kGroup - 1] - firstTaps[0] < 2 * kGroup;
    const __m256i fromGroup = _mm256_sub_epi32(first, _mm256_set1_epi32(firstTaps[0]));
    const __m256i pairAt = _mm256_srli_epi32(fromGroup, 1);
    const __m256i odd = _mm256_slli_epi32(fromGroup, 31);
    __m256i sum = _mm256_setzero_si256();
    for (int tap = 0; tap < taps; tap += 2) {
        const __m256i pairs =
            near ? nearPairs(filtered + firstTaps[0], tap, pairAt, odd)
                 : _mm256_i32gather_epi32(reinterpret_cast<const int*>(filtered),
                                          _mm256_add_epi32(first, _mm256_set1_epi32(tap)), 2);
        sum = _mm256_add_epi32(
            sum, _mm256_madd_epi16(
                     pairs, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + tap * kGroup))));
    }
    return _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(1 << (kRowShift - 1))), kRowShift);
}

// Sixteen target samples at a time; gives the first it left.
OV_AVX2 int rowPassAvx2(const ResampleFilter& columns, const std::int16_t* filtered, std::uint8_t* out) {
    const int taps = columns.taps;
    const int* first = columns.first.data();
    const std::int16_t* weights = columns.weights.data();
    const std::size_t groupWeights = static_cast<std::size_t>(kGroup) * taps;
    int x = 0;
    for (; x + 2 * kGroup <= columns.targetLength; x += 2 * kGroup, weights += 2 * groupWeights) {
        const __m256i low = rowSums8Avx2(first + x, weights, taps, filtered);
        const __m256i high = rowSums8Avx2(first + x + kGroup, weights + groupWeights, taps, filtered);
        // Packing works within 128-bit halves: samples 0-3, 8-11, 4-7, 12-15, put in order after.
        const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(low, high), 0xd8);
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm256_castsi256_si128(bytes));
    }
    _mm256_zeroupper();
    return x;
}

#undef OV_AVX2
#undef OV_AVX2_INLINE

#endif

// Along a row filtered down the columns: the target's samples of one row.
void rowPass(const ResampleFilter& columns, const std::int16_t* filtered, std::uint8_t* out,
             [[maybe_unused]] YuvKernel kernel) {
    int x = 0;
#if defined(__x86_64__)
    if (runsAvx2(kernel)) x = rowPassAvx2(columns, filtered, out);
#endif
#if defined(__SSE2__)
    if (kernel != YuvKernel::portable) x = rowPassSse2(columns, filtered, x, out);
#endif
    for (; x < columns.targetLength; ++x) {
        int sum = 0;
        for (int t = 0; t < columns.taps; ++t) sum += filtered[columns.first[x] + t] * columns.weight(x, t);
        out[x] = static_cast<std::uint8_t>(rowSum(sum));
    }
}

// A filtered row of `count` pairs into a row of the first of each pair and one of the second.
void splitPairs(const std::int16_t* pairs, int count, std::int16_t* first, std::int16_t* second,
                [[maybe_unused]] YuvKernel kernel) {
    int x = 0;
#if defined(__SSE2__)
    if (kernel != YuvKernel::portable) {
        for (; x + 8 <= count; x += 8) {
            const __m128i a = load(pairs + 2 * x);
            const __m128i b = load(pairs + 2 * x + 8);
            // Every filtered sample is positive and below 2^15: shifts and signed packing keep it.
            store(first + x, _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                                             _mm_srai_epi32(_mm_slli_epi32(b, 16), 16)));
            store(second + x, _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16)));
        }
    }
#endif
    for (; x < count; ++x) {
        first[x] = pairs[2 * x];
        second[x] = pairs[2 * x + 1];
    }
}

}  // namespace

ResampleFilter::ResampleFilter(int source, int target, double scale)
    : sourceLength(source), targetLength(target) {
    const double window = std::max(scale, 1.0);
    // Every target sample's window and its shares of the source samples it
    // covers: at most the window's width rounded up, plus one.
    const int most = static_cast<int>(std::ceil(window)) + 1;
    std::vector<std::vector<double>> shares(static_cast<std::size_t>(targetLength));
    first.assign(static_cast<std::size_t>((targetLength + kGroup - 1) / kGroup * kGroup), 0);
    int used = 1;
    for (int x = 0; x < targetLength; ++x) {
        const double centre = (x + 0.5) * scale;
        const double from = std::clamp(centre - window / 2, 0.0, static_cast<double>(sourceLength));
        const double to = std::clamp(centre + window / 2, 0.0, static_cast<double>(sourceLength));
        const int start = std::clamp(static_cast<int>(std::floor(from)), 0, sourceLength - 1);
        std::vector<double>& share = shares[static_cast<std::size_t>(x)];
        double total = 0;
        for (int t = 0; t < most && start + t < sourceLength; ++t) {
            share.push_back(overlap(start + t, from, to));
            total += share.back();
        }
        if (total <= 0) {  // a window left outside the source: its nearest sample
            share.assign(1, 1.0);
            total = 1;
        }
        for (double& s : share) s /= total;
        while (share.size() > 1 && share.back() == 0) share.pop_back();
        first[static_cast<std::size_t>(x)] = start;
        used = std::max(used, static_cast<int>(share.size()));
    }
    taps = (used + 1) / 2 * 2;
    weights.assign(first.size() * static_cast<std::size_t>(taps), 0);
    for (int x = 0; x < targetLength; ++x) {
        const std::vector<int> fixed = fixedPointWeights(shares[static_cast<std::size_t>(x)]);
        for (std::size_t t = 0; t < fixed.size(); ++t) {
            weights[weightIndex(taps, x, static_cast<int>(t))] = static_cast<std::int16_t>(fixed[t]);
        }
    }
}

int ResampleFilter::weight(int target, int tap) const {
    return weights[weightIndex(taps, target, tap)];
}

PlaneScaler::PlaneScaler(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight, double scaleX,
                         double scaleY)
    : columns_(sourceWidth, targetWidth, scaleX), rows_(sourceHeight, targetHeight, scaleY) {}

void PlaneScaler::filterColumns(const std::uint8_t* source, int stride, int row, int length,
                                std::int16_t* out, YuvKernel kernel) {
    tapRows_.clear();
    tapWeights_.clear();
    for (int t = 0; t < rows_.taps; ++t) {
        const int weight = rows_.weight(row, t);
        // Taps past the last row weigh nothing, nor do some others: leaving them out costs nothing.
        if (weight == 0) continue;
        tapRows_.push_back(
            source + static_cast<std::ptrdiff_t>(rows_.first[static_cast<std::size_t>(row)] + t) * stride);
        tapWeights_.push_back(weight);
    }
    columnPass({tapRows_.data(), tapWeights_.data(), static_cast<int>(tapRows_.size())}, length, out, kernel);
}

void PlaneScaler::prefetchRows(const std::uint8_t* source, int stride, int row, int length) {
    if (row >= rows_.targetLength) return;
    const int first = std::max(rows_.first[static_cast<std::size_t>(row)], prefetchedRows_);
    const int last = std::min(rows_.first[static_cast<std::size_t>(row)] + rows_.taps, rows_.sourceLength);
    for (int r = first; r < last; ++r) {
        const std::uint8_t* start = source + static_cast<std::ptrdiff_t>(r) * stride;
        for (int x = 0; x < length; x += 64) __builtin_prefetch(start + x);
    }
    prefetchedRows_ = std::max(prefetchedRows_, last);
}

void PlaneScaler::scale(const std::uint8_t* source, int sourceStride, std::uint8_t* target, int targetStride,
                        YuvKernel kernel) {
    filtered_.assign(paddedRowLength(columns_), 0);
    prefetchedRows_ = 0;
    for (int y = 0; y < rows_.targetLength; ++y) {
        prefetchRows(source, sourceStride, y + kPrefetchAhead, columns_.sourceLength);
        filterColumns(source, sourceStride, y, columns_.sourceLength, filtered_.data(), kernel);
        rowPass(columns_, filtered_.data(), target + static_cast<std::ptrdiff_t>(y) * targetStride, kernel);
    }
}

void PlaneScaler::scalePairs(const std::uint8_t* source, int sourceStride, std::uint8_t* first,
                             std::uint8_t* second, int targetStride, YuvKernel kernel) {
    const int count = columns_.sourceLength;
    filtered_.assign(static_cast<std::size_t>(2 * count), 0);
    firstOfPairs_.assign(paddedRowLength(columns_), 0);
    secondOfPairs_.assign(firstOfPairs_.size(), 0);
    prefetchedRows_ = 0;
    for (int y = 0; y < rows_.targetLength; ++y) {
        prefetchRows(source, sourceStride, y + kPrefetchAhead, 2 * count);
        filterColumns(source, sourceStride, y, 2 * count, filtered_.data(), kernel);
        splitPairs(filtered_.data(), count, firstOfPairs_.data(), secondOfPairs_.data(), kernel);
        const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(y) * targetStride;
        rowPass(columns_, firstOfPairs_.data(), first + offset, kernel);
        rowPass(columns_, secondOfPairs_.data(), second + offset, kernel);
    }
}

}  // namespace ov::kit
