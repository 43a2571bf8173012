#include "tests/kit/support/frame_edits.hpp"

#include "kit/codec/frame_unpacking.hpp"
#include "kit/codec/nal_units.hpp"

namespace ov::kit::testing {

namespace {

void appendWithLength(std::vector<std::uint8_t>& data, std::span<const std::uint8_t> unit) {
    const auto n = static_cast<std::uint32_t>(unit.size());
    data.insert(data.end(), {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                             static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
    data.insert(data.end(), unit.begin(), unit.end());
}

}  // namespace

EncodedFrame withUnitsInFront(EncodedFrame frame, const std::vector<SharedBytes>& units) {
    std::vector<std::uint8_t> data;
    for (const SharedBytes& unit : units) appendWithLength(data, unit.view());
    data.insert(data.end(), frame.data.view().begin(), frame.data.view().end());
    frame.data = SharedBytes(std::move(data));
    return frame;
}

std::vector<SharedBytes> withSequenceSet(VideoCodec codec, std::vector<SharedBytes> sets,
                                         const SharedBytes& replacement) {
    const int sequenceSet = codec == VideoCodec::hevc ? 33 : 7;
    for (SharedBytes& set : sets) {
        if (parameterSetRank(codec, set.view()) == sequenceSet) set = replacement;
    }
    return sets;
}

EncodedFrame withoutSets(EncodedFrame frame) {
    frame.parameterSets.clear();
    return frame;
}

SharedBytes hidingAfterStartCode(std::span<const std::uint8_t> unit, const SharedBytes& hidden) {
    std::vector<std::uint8_t> bytes(unit.begin(), unit.end());
    bytes.insert(bytes.end(), {0, 0, 1});
    bytes.insert(bytes.end(), hidden.view().begin(), hidden.view().end());
    return SharedBytes(std::move(bytes));
}

EncodedFrame withHiddenInFirstUnit(EncodedFrame frame, const SharedBytes& hidden) {
    const auto units = lengthPrefixedUnits(frame.data.view());
    std::vector<std::uint8_t> data;
    appendWithLength(data, hidingAfterStartCode(units[0], hidden).view());
    for (std::size_t i = 1; i < units.size(); ++i) appendWithLength(data, units[i]);
    frame.data = SharedBytes(std::move(data));
    return frame;
}

}  // namespace ov::kit::testing
