/*
 * Reads coded fields in stream order, checking each against the values it may hold. The typed
 * reads decode from bits_ and pass the result to checked, which records it in reading_ and, at the
 * first misfit, sets refusedAt. That name is the lasting state later reads test before touching
 * the bits, so field names must not be empty. The caller moves the reading out once, at the end.
 */
#include "kit/codec/parameter_set_reader.hpp"

namespace ov::kit {

namespace {

constexpr std::string_view kTrailingBits = "rbsp_trailing_bits";

}  // namespace

ParameterSetReader::ParameterSetReader(std::span<const std::uint8_t> payload) : bits_(payload) {}

std::int64_t ParameterSetReader::u(std::string_view name, int width, Allowed allowed) {
    if (refused()) return allowed.lowest;
    return checked({name, static_cast<std::int64_t>(bits_.bits(width)), FieldCoding::bits, width}, allowed);
}

bool ParameterSetReader::flag(std::string_view name, bool allowed) {
    // After a refusal this gives `allowed` itself, the one value in its range.
    return u(name, 1, only(allowed ? 1 : 0)) != 0;
}

bool ParameterSetReader::anyFlag(std::string_view name) {
    return u(name, 1, {0, 1}) != 0;
}

std::int64_t ParameterSetReader::ue(std::string_view name, Allowed allowed) {
    if (refused()) return allowed.lowest;
    return checked({name, static_cast<std::int64_t>(bits_.ue()), FieldCoding::unsignedExpGolomb}, allowed);
}

std::int64_t ParameterSetReader::se(std::string_view name, Allowed allowed) {
    if (refused()) return allowed.lowest;
    return checked({name, bits_.se(), FieldCoding::signedExpGolomb}, allowed);
}

void ParameterSetReader::given(std::string_view name, std::int64_t value, int width, Allowed allowed) {
    if (!refused()) checked({name, value, FieldCoding::bits, width}, allowed);
}

// The refusal test also ends the loop: a refused flag reads no bits, so the position would never
// reach a byte boundary.
void ParameterSetReader::alignment(std::string_view name, bool value) {
    while (!refused() && bits_.position() % 8 != 0) flag(name, value);
}

ParameterSetReading ParameterSetReader::finish() && {
    // An earlier refusal keeps its own field name.
    if (!refused() && !bits_.atTrailingBits()) reading_.refusedAt = kTrailingBits;
    return std::move(reading_);
}

std::int64_t ParameterSetReader::checked(const ParameterSetField& field, Allowed allowed) {
    reading_.fields.push_back(field);
    const std::int64_t value = field.value;
    // With {1, 20, 19}, 20 passes as 19 % 19 is 0, and 10 fails as 9 % 19 is not.
    if (bits_.failed() || value < allowed.lowest || value > allowed.highest ||
        (value - allowed.lowest) % allowed.step != 0) {
        reading_.refusedAt = field.name;
        return allowed.lowest;
    }
    return value;
}

void readVideoSignal(ParameterSetReader& in, std::string_view matrixField) {
    // A flag held at false means the fields that depend on it are absent, so none are read.
    in.flag("aspect_ratio_info_present_flag", false);
    in.flag("overscan_info_present_flag", false);
    in.flag("video_signal_type_present_flag", true);
    in.u("video_format", 3, only(5));  // unspecified
    in.flag("video_full_range_flag", false);
    in.flag("colour_description_present_flag", true);
    // BT.709, as the encoder is set.
    in.u("colour_primaries", 8, only(1));
    in.u("transfer_characteristics", 8, only(1));
    in.u(matrixField, 8, only(1));
    in.flag("chroma_loc_info_present_flag", false);
}

}  // namespace ov::kit
