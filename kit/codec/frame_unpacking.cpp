/*
 * Turns length-prefixed NAL units into an Annex B packet in two steps. The first splits the data
 * into views that copy nothing, so the data must outlive them; the second sums the sizes,
 * allocates once and copies parameter sets and units behind start codes.
 */
#include "kit/codec/frame_unpacking.hpp"

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "kit/codec/video_codec_error.hpp"

namespace ov::kit {

namespace {

constexpr std::size_t kLengthBytes = 4;
constexpr std::uint8_t kStartCode[] = {0, 0, 0, 1};

// Widened before shifting, since a first byte of 0x80 or more would overflow int; 00 00 01 02
// gives 258.
std::size_t readLength(std::span<const std::uint8_t> at) {
    return (std::size_t{at[0]} << 24) | (std::size_t{at[1]} << 16) | (std::size_t{at[2]} << 8) | at[3];
}

// Returns where the next unit goes. It checks no bounds: the size summed in unpackFrame must count
// the same bytes.
std::uint8_t* appendUnit(std::uint8_t* out, std::span<const std::uint8_t> unit) {
    std::memcpy(out, kStartCode, sizeof kStartCode);
    std::memcpy(out + sizeof kStartCode, unit.data(), unit.size());
    return out + sizeof kStartCode + unit.size();
}

}  // namespace

std::vector<std::span<const std::uint8_t>> lengthPrefixedUnits(std::span<const std::uint8_t> data,
                                                               std::size_t maxUnits) {
    std::vector<std::span<const std::uint8_t>> units;
    std::size_t at = 0;
    while (at < data.size()) {
        if (units.size() == maxUnits || data.size() - at < kLengthBytes) {
            throw VideoCodecError::decode(AVERROR_INVALIDDATA);
        }
        const std::size_t length = readLength(data.subspan(at, kLengthBytes));
        at += kLengthBytes;
        // Compared with what remains, not as at + length, which could wrap where size_t is 32
        // bits.
        if (length == 0 || length > data.size() - at) throw VideoCodecError::decode(AVERROR_INVALIDDATA);
        units.push_back(data.subspan(at, length));
        at += length;
    }
    if (units.empty()) throw VideoCodecError::decode(AVERROR_INVALIDDATA);
    return units;
}

av::Packet unpackFrame(std::span<const SharedBytes> parameterSets,
                       std::span<const std::span<const std::uint8_t>> units) {
    std::size_t size = 0;
    for (const auto unit : units) size += sizeof kStartCode + unit.size();
    for (const SharedBytes& set : parameterSets) {
        if (set.empty()) throw VideoCodecError::decode(AVERROR_INVALIDDATA);
        size += sizeof kStartCode + set.size();
    }
    // av_new_packet takes an int and adds the padding itself, so both must fit.
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max() - AV_INPUT_BUFFER_PADDING_SIZE)) {
        throw VideoCodecError::decode(AVERROR_INVALIDDATA);
    }
    av::Packet packet(av_packet_alloc());
    if (!packet) throw VideoCodecError::decode(AVERROR(ENOMEM));
    const int status = av_new_packet(packet.get(), static_cast<int>(size));
    if (status < 0) throw VideoCodecError::decode(status);
    std::uint8_t* out = packet->data;
    // Sets go first because the slices refer to them.
    for (const SharedBytes& set : parameterSets) out = appendUnit(out, set.view());
    for (const auto unit : units) out = appendUnit(out, unit);
    return packet;
}

}  // namespace ov::kit
