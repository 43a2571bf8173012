/*
 * Sums a compressed frame's size afresh on each call; without parameter sets only the payload
 * counts.
 */
#include "kit/frames/frame_records.hpp"

namespace ov::kit {

std::size_t EncodedFrame::byteCount() const {
    std::size_t count = data.size();
    for (const SharedBytes& set : parameterSets) count += set.size();
    return count;
}

}  // namespace ov::kit
