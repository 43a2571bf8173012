/*
 * Rebuilds frames and parameter sets as edited copies, leaving the caller's own bytes as they
 * were. The edits to a frame's data treat it as a run of units, each behind a four-byte length,
 * and a unit that is added or altered gets its length from one shared helper. The edit to a
 * picture set works below that, on bits: prevention bytes come out, the leading code is swapped,
 * and prevention bytes go back in behind the unchanged header.
 */
#include "tests/kit/support/frame_edits.hpp"

#include "kit/codec/frame_unpacking.hpp"
#include "kit/codec/nal_units.hpp"
#include "kit/codec/rbsp_bits.hpp"
#include "tests/kit/support/bit_writer.hpp"

namespace ov::kit::testing {

namespace {

void appendWithLength(std::vector<std::uint8_t>& data, std::span<const std::uint8_t> unit) {
    const auto n = static_cast<std::uint32_t>(unit.size());
    // Most significant byte first: a unit of 300 bytes gets 0, 0, 1, 44.
    data.insert(data.end(), {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                             static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
    data.insert(data.end(), unit.begin(), unit.end());
}

// The bits of a unit's payload, emulation prevention bytes taken out, up to
// its stop bit.
std::vector<bool> payloadBits(std::span<const std::uint8_t> payload) {
    std::vector<bool> bits;
    for (const std::uint8_t byte : withoutEmulationPrevention(payload)) {
        for (int i = 7; i >= 0; --i) bits.push_back(((byte >> i) & 1) != 0);
    }
    while (!bits.empty() && !bits.back()) bits.pop_back();
    // The zeros after it are gone by now, so the last bit left is the closing 1: 10111000 leaves
    // 1011.
    if (!bits.empty()) bits.pop_back();  // the stop bit
    return bits;
}

// `raw` with an emulation prevention byte wherever two zeros come before a byte up to 3.
std::vector<std::uint8_t> withPreventionBytes(const std::vector<std::uint8_t>& raw) {
    std::vector<std::uint8_t> out;
    int zeros = 0;
    for (const std::uint8_t byte : raw) {
        // The count restarts after each 3 put in, so 0 0 1 becomes 0 0 3 1 and 0 0 0 0 becomes 0 0
        // 3 0 0.
        if (zeros >= 2 && byte <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        out.push_back(byte);
    }
    return out;
}

}  // namespace

SharedBytes withPictureSetId(VideoCodec codec, const SharedBytes& pictureSet, std::uint32_t id) {
    const std::size_t headerBytes = codec == VideoCodec::hevc ? 2 : 1;
    const auto set = pictureSet.view();
    const std::vector<bool> bits = payloadBits(set.subspan(headerBytes));
    // The set's own number comes first: an Exp-Golomb code of `zeros` zeros and zeros + 1 bits.
    std::size_t zeros = 0;
    while (!bits[zeros]) ++zeros;
    BitWriter out;
    out.ue(id);
    // Skips the old number: 00101 has two leading zeros and is five bits long, so copying starts
    // at bit 5. The new code may have another length, which shifts all that follows; hence bit by
    // bit, not byte by byte.
    for (std::size_t i = 2 * zeros + 1; i < bits.size(); ++i) out.bits(bits[i] ? 1 : 0, 1);
    std::vector<std::uint8_t> unit(set.begin(), set.begin() + static_cast<std::ptrdiff_t>(headerBytes));
    const std::vector<std::uint8_t> payload = withPreventionBytes(out.finish());
    unit.insert(unit.end(), payload.begin(), payload.end());
    return SharedBytes(std::move(unit));
}

EncodedFrame withUnitsInFront(EncodedFrame frame, const std::vector<SharedBytes>& units) {
    std::vector<std::uint8_t> data;
    for (const SharedBytes& unit : units) appendWithLength(data, unit.view());
    // The frame's own units already carry their lengths, so they are copied as they stand.
    data.insert(data.end(), frame.data.view().begin(), frame.data.view().end());
    frame.data = SharedBytes(std::move(data));
    return frame;
}

std::vector<SharedBytes> withSequenceSet(VideoCodec codec, std::vector<SharedBytes> sets,
                                         const SharedBytes& replacement) {
    // The sequence set's NAL unit type in HEVC and in H.264. Other sets keep their places, and the
    // number of sets stays the same.
    const int sequenceSet = codec == VideoCodec::hevc ? 33 : 7;
    for (SharedBytes& set : sets) {
        if (parameterSetRank(codec, set.view()) == sequenceSet) set = replacement;
    }
    return sets;
}

EncodedFrame withoutSets(EncodedFrame frame) {
    // Empties the list beside the data; units inside the data itself stay.
    frame.parameterSets.clear();
    return frame;
}

SharedBytes hidingAfterStartCode(std::span<const std::uint8_t> unit, const SharedBytes& hidden) {
    std::vector<std::uint8_t> bytes(unit.begin(), unit.end());
    // Joined on without prevention bytes: escaping would turn 0 0 1 into 0 0 3 1, and the start
    // code would be gone.
    bytes.insert(bytes.end(), {0, 0, 1});
    bytes.insert(bytes.end(), hidden.view().begin(), hidden.view().end());
    return SharedBytes(std::move(bytes));
}

EncodedFrame withHiddenInFirstUnit(EncodedFrame frame, const SharedBytes& hidden) {
    const auto units = lengthPrefixedUnits(frame.data.view());
    std::vector<std::uint8_t> data;
    // The frame must have a first unit. Its length is taken after the joining, so 10 bytes hiding
    // 5 are announced as 18.
    appendWithLength(data, hidingAfterStartCode(units[0], hidden).view());
    for (std::size_t i = 1; i < units.size(); ++i) appendWithLength(data, units[i]);
    frame.data = SharedBytes(std::move(data));
    return frame;
}

}  // namespace ov::kit::testing
