#include "kit/codec/frame_shape.hpp"

#include "kit/codec/nal_units.hpp"

namespace ov::kit {

namespace {

// The 03 bytes that break runs of zeros (00 00 03), as a decoder removes them.
std::size_t escapeCount(std::span<const std::uint8_t> unit) {
    std::size_t escapes = 0;
    int zeros = 0;
    for (const std::uint8_t byte : unit) {
        if (zeros >= 2 && byte == 3) {
            ++escapes;
            zeros = 0;
            continue;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return escapes;
}

// What a frame's units add up to so far.
struct Tally {
    std::size_t slices = 0;
    std::size_t bytes = 0;
    std::size_t escapes = 0;
};

// Counts `unit` in `tally`: false when it is a unit besides a slice beyond the size bound.
bool counted(VideoCodec codec, std::span<const std::uint8_t> unit, Tally& tally) {
    if (isSlice(codec, unit)) {
        ++tally.slices;
    } else if (unit.size() > FrameShape::kMaxNonSliceBytes) {
        return false;
    }
    tally.bytes += unit.size();
    tally.escapes += escapeCount(unit);
    return true;
}

}  // namespace

bool hasFrameShape(VideoCodec codec, bool keyframe, std::span<const SharedBytes> sets,
                   std::span<const std::span<const std::uint8_t>> units) {
    if (sets.size() > FrameShape::kMaxUnits || units.size() > FrameShape::kMaxUnits - sets.size())
        return false;
    Tally tally;
    for (const SharedBytes& set : sets) {
        if (!counted(codec, set.view(), tally)) return false;
    }
    for (const auto unit : units) {
        if (!isSliceOurHostsSend(codec, unit, keyframe) || !counted(codec, unit, tally)) return false;
    }
    return tally.slices >= 1 && tally.slices <= FrameShape::kMaxSlices &&
           tally.escapes <= FrameShape::kEscapeAllowance + tally.bytes / FrameShape::kBytesPerEscape;
}

}  // namespace ov::kit
