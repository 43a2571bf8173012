/*
 * Cuts an encoder's byte stream into NAL units, sorts them by type into the parts of a frame, and
 * tests single units and set lists against what our encoders write. toAccessUnit joins the first
 * two steps: it splits the stream, asks nalRole where each unit goes, then ranks the sets. The
 * tests stand apart from it and take units already cut. No state is kept between calls, and split
 * units are views into the caller's buffer, which must outlive them.
 */
#include "kit/codec/nal_units.hpp"

#include <algorithm>

namespace ov::kit {

namespace {

// An empty unit gives -1, which no type test matches. HEVC keeps the type in the six bits above
// the lowest (0x28 gives 20), H.264 in the low five (0x65 gives 5).
int nalType(VideoCodec codec, std::span<const std::uint8_t> nal) {
    if (nal.empty()) return -1;
    return codec == VideoCodec::hevc ? (nal[0] >> 1) & 0x3F : nal[0] & 0x1F;
}

// Index just after the next start code at or after `from`, or the size when there is none.
std::size_t afterStartCode(std::span<const std::uint8_t> s, std::size_t from, std::size_t& startCodeAt) {
    // Compared as i + 2, since size - 2 would wrap round for a stream shorter than two bytes.
    for (std::size_t i = from; i + 2 < s.size(); ++i) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            startCodeAt = i;
            return i + 3;
        }
    }
    // With both results at the size, the caller's last unit runs to the end of the stream.
    startCodeAt = s.size();
    return s.size();
}

constexpr int kHevcTrailingReference = 1;      // TRAIL_R
constexpr int kHevcIdrNoLeadingPictures = 20;  // IDR_N_LP
constexpr int kH264Slice = 1;
constexpr int kH264IdrSlice = 5;

// A header as our encoders write it: the forbidden bit clear; for HEVC
// layer 0 and temporal sub-layer 0 (nuh_temporal_id_plus1 1), for H.264 a
// nal_ref_idc above 0.
bool hasHeaderOurHostsWrite(VideoCodec codec, std::span<const std::uint8_t> nal) {
    // 0x81 covers the forbidden bit and the layer id's top bit; its other five bits sit in the
    // second byte, which must be exactly 1.
    if (codec == VideoCodec::hevc) return nal.size() >= 2 && (nal[0] & 0x81) == 0 && nal[1] == 1;
    return !nal.empty() && (nal[0] & 0x80) == 0 && (nal[0] & 0x60) != 0;
}

}  // namespace

std::vector<std::span<const std::uint8_t>> splitAnnexB(std::span<const std::uint8_t> stream) {
    std::vector<std::span<const std::uint8_t>> units;
    std::size_t startCode = 0;
    // Bytes before the first start code are skipped, and a stream without one gives no units.
    std::size_t begin = afterStartCode(stream, 0, startCode);
    while (begin < stream.size()) {
        std::size_t nextStartCode = 0;
        const std::size_t next = afterStartCode(stream, begin, nextStartCode);
        // In 00 00 00 01 67 00 00 00 01 68 the next start code is found at 6; dropping the zero at
        // 5 leaves the unit 67.
        std::size_t end = nextStartCode;
        while (end > begin && stream[end - 1] == 0)
            --end;  // trailing zeros and a 4-byte start code's first byte
        if (end > begin) units.push_back(stream.subspan(begin, end - begin));
        begin = next;
    }
    return units;
}

bool hidesStartCode(std::span<const std::uint8_t> nal) {
    if (!nal.empty() && nal.back() == 0) return true;
    for (std::size_t i = 0; i + 2 < nal.size(); ++i) {
        if (nal[i] == 0 && nal[i + 1] == 0 && nal[i + 2] <= 2) return true;
    }
    return false;
}

NalRole nalRole(VideoCodec codec, std::span<const std::uint8_t> nal) {
    // Picture is the fallback for both codecs: a type not tested for below, or the -1 of an empty
    // unit, ends there.
    const int type = nalType(codec, nal);
    if (codec == VideoCodec::hevc) {
        if (type >= 32 && type <= 34) return NalRole::parameterSet;  // VPS, SPS, PPS
        if (type == 35 || type == 39 || type == 40) return NalRole::delimiterOrSei;
        return NalRole::picture;
    }
    if (type == 7 || type == 8) return NalRole::parameterSet;  // SPS, PPS
    if (type == 9 || type == 6) return NalRole::delimiterOrSei;
    return NalRole::picture;
}

bool isSlice(VideoCodec codec, std::span<const std::uint8_t> nal) {
    const int type = nalType(codec, nal);
    if (codec == VideoCodec::hevc) return (type >= 0 && type <= 9) || (type >= 16 && type <= 21);
    return type == 1 || type == 5;
}

bool isSliceOurHostsSend(VideoCodec codec, std::span<const std::uint8_t> nal, bool keyframe) {
    if (!hasHeaderOurHostsWrite(codec, nal)) return false;
    const int type = nalType(codec, nal);
    if (codec == VideoCodec::hevc)
        return type == (keyframe ? kHevcIdrNoLeadingPictures : kHevcTrailingReference);
    return type == (keyframe ? kH264IdrSlice : kH264Slice);
}

bool isSetListOurHostsSend(VideoCodec codec, std::span<const SharedBytes> sets) {
    const std::vector<int> kinds = codec == VideoCodec::hevc ? std::vector{32, 33, 34} : std::vector{7, 8};
    // Keeps sets[i] below in range; as kinds are matched by position, a missing, repeated or
    // swapped set fails.
    if (sets.size() != kinds.size()) return false;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const auto set = sets[i].view();
        if (!hasHeaderOurHostsWrite(codec, set) || nalType(codec, set) != kinds[i]) return false;
    }
    return true;
}

int parameterSetRank(VideoCodec codec, std::span<const std::uint8_t> nal) {
    // VPS 32, SPS 33, PPS 34 for HEVC; SPS 7, PPS 8 for H.264: the type order is the rank order.
    return nalType(codec, nal);
}

AccessUnit toAccessUnit(VideoCodec codec, std::span<const std::uint8_t> annexB) {
    std::vector<std::span<const std::uint8_t>> sets;
    std::vector<std::uint8_t> data;
    data.reserve(annexB.size());
    for (const auto nal : splitAnnexB(annexB)) {
        switch (nalRole(codec, nal)) {
            case NalRole::parameterSet:
                sets.push_back(nal);
                break;
            case NalRole::delimiterOrSei:
                break;
            case NalRole::picture: {
                const auto n = static_cast<std::uint32_t>(nal.size());
                // Shifted out byte by byte, so the order does not depend on the machine: 258 gives
                // 00 00 01 02.
                const std::uint8_t length[] = {
                    static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                    static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
                data.insert(data.end(), std::begin(length), std::end(length));
                data.insert(data.end(), nal.begin(), nal.end());
                break;
            }
        }
    }
    // Stable, so sets of the same type, such as two PPS, keep their order in the stream.
    std::stable_sort(sets.begin(), sets.end(), [codec](auto a, auto b) {
        return parameterSetRank(codec, a) < parameterSetRank(codec, b);
    });
    AccessUnit unit;
    for (const auto set : sets) unit.parameterSets.emplace_back(set);
    unit.data = SharedBytes(std::move(data));
    return unit;
}

}  // namespace ov::kit
