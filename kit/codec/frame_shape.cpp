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

}  // namespace

bool hasFrameShape(VideoCodec codec, std::span<const std::span<const std::uint8_t>> units) {
    if (units.size() > FrameShape::kMaxUnits) return false;
    std::size_t slices = 0;
    std::size_t bytes = 0;
    std::size_t escapes = 0;
    for (const auto unit : units) {
        if (isSlice(codec, unit)) {
            ++slices;
        } else if (unit.size() > FrameShape::kMaxNonSliceBytes) {
            return false;
        }
        bytes += unit.size();
        escapes += escapeCount(unit);
    }
    return slices >= 1 && slices <= FrameShape::kMaxSlices &&
           escapes <= FrameShape::kEscapeAllowance + bytes / FrameShape::kBytesPerEscape;
}

}  // namespace ov::kit
