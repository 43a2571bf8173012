#pragma once

#include <cstdint>
#include <vector>

#include "kit/display/yuv_to_rgb32.hpp"

namespace ov::kit {

// How the samples of one axis are made from the source's: each target sample
// is the mean of the source over a window of its own width in source samples,
// or one source sample where that is less, centred on it. Shrinking so
// averages the area a sample covers (what keeps thin lines and text from
// flickering or vanishing); enlarging interpolates linearly between the two
// nearest samples. The window is cut at the source's edges.
struct ResampleFilter {
    // `scale`: source samples per target sample.
    ResampleFilter(int sourceLength, int targetLength, double scale);

    // Weight of `tap` of target sample `target`, in units of 2^-14; the
    // weights of a sample add up to 2^14.
    int weight(int target, int tap) const;

    int sourceLength;
    int targetLength;
    // Source samples each target sample reads, an even number; the last
    // ones may weigh nothing and lie past the source's end.
    int taps = 0;
    // The first source sample of each target sample.
    std::vector<int> first;
    // For each group of eight target samples, for each pair of taps, the
    // pair's weights of each sample of the group: what SIMD code loads.
    std::vector<std::int16_t> weights;
};

// Scales planes of 8-bit samples from one size to another with a
// ResampleFilter along each axis: down the columns first, keeping seven bits
// below a sample's step, then along the rows. Each sample of the result lies
// within 0.52 of a step of the exact mean, and a flat area keeps its value
// exactly, however many samples meet in one. The kernels give the same bytes.
class PlaneScaler {
public:
    // `scaleX`, `scaleY`: source samples per target sample along each axis,
    // which for chroma planes of odd sizes is the picture's ratio rather than
    // the planes'.
    PlaneScaler(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight, double scaleX,
                double scaleY);

    // One plane of samples.
    void scale(const std::uint8_t* source, int sourceStride, std::uint8_t* target, int targetStride,
               YuvKernel kernel);
    // A plane of interleaved pairs of samples (NV12's Cb, Cr), into a plane of the first of each pair
    // and one of the second.
    void scalePairs(const std::uint8_t* source, int sourceStride, std::uint8_t* first, std::uint8_t* second,
                    int targetStride, YuvKernel kernel);

private:
    // Target row `row` filtered down the columns: `length` samples of the source's rows.
    void filterColumns(const std::uint8_t* source, int stride, int row, int length, std::int16_t* out,
                       YuvKernel kernel);

    // Asks memory ahead for the `length` bytes of each source row target row
    // `row` reads that it has not asked for yet.
    void prefetchRows(const std::uint8_t* source, int stride, int row, int length);

    ResampleFilter columns_;
    ResampleFilter rows_;
    // A row of the source filtered down the columns, and the same row split
    // into its pairs' first and second samples; each padded for the taps
    // that read past the source's end.
    std::vector<std::int16_t> filtered_;
    std::vector<std::int16_t> firstOfPairs_;
    std::vector<std::int16_t> secondOfPairs_;
    // The source rows a target row's taps read, and their weights.
    std::vector<const std::uint8_t*> tapRows_;
    std::vector<int> tapWeights_;
    // Source rows below this one have been asked of memory for this plane.
    int prefetchedRows_ = 0;
};

}  // namespace ov::kit
