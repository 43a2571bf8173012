/*
 * Takes parameter sets apart into lists of fields and packs such lists into NAL units again. A
 * test reads a set into fields, changes values or adds fields on a copy of the list, and writes
 * the result. A field's place in the list is its place in the bits, so one added field shifts all
 * that come after it.
 */
#include "tests/kit/support/parameter_set_writer.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "tests/kit/support/bit_writer.hpp"

namespace ov::kit::testing {

namespace {

// The iterator points into the caller's list and holds until that list grows.
ParameterSetFields::iterator named(ParameterSetFields& fields, std::string_view name) {
    const auto at = std::find_if(fields.begin(), fields.end(), [name](const auto& f) { return f.name == name; });
    if (at == fields.end()) throw std::invalid_argument("no field " + std::string(name));
    return at;
}

}  // namespace

SharedBytes nalUnit(std::vector<std::uint8_t> header, std::span<const std::uint8_t> payload) {
    // Counts zeros of the payload alone: header bytes go in front unescaped and do not add to a
    // run.
    int zeros = 0;
    for (const std::uint8_t byte : payload) {
        if (zeros >= 2 && byte <= 3) {
            header.push_back(3);
            zeros = 0;
        }
        header.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return SharedBytes(std::move(header));
}

ParameterSetFields fieldsOf(VideoCodec codec, std::span<const std::uint8_t> set) {
    ParameterSetReading reading = readParameterSet(codec, set);
    if (!reading.taken()) throw std::invalid_argument("refused at " + std::string(reading.refusedAt));
    // Moved explicitly, because a member of a local object would otherwise be copied on return.
    return std::move(reading.fields);
}

SharedBytes writeParameterSet(VideoCodec codec, const ParameterSetFields& fields) {
    BitWriter out;
    for (const ParameterSetField& field : fields) {
        switch (field.coding) {
            case FieldCoding::bits:
                out.bits(static_cast<std::uint64_t>(field.value), field.width);
                break;
            case FieldCoding::unsignedExpGolomb:
                out.ue(static_cast<std::uint64_t>(field.value));
                break;
            case FieldCoding::signedExpGolomb:
                out.se(field.value);
                break;
        }
    }
    const std::vector<std::uint8_t> bytes = out.finish();
    // The header's fields were packed with the rest, so its bytes are split off here to keep them
    // out of the escaping. The minimum covers a list too short to fill a header.
    const std::size_t headerSize = std::min<std::size_t>(codec == VideoCodec::hevc ? 2 : 1, bytes.size());
    return nalUnit({bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(headerSize)},
                   std::span(bytes).subspan(headerSize));
}

ParameterSetFields withValue(ParameterSetFields fields, std::string_view name, std::int64_t value) {
    named(fields, name)->value = value;
    return fields;
}

ParameterSetFields withAfter(ParameterSetFields fields, std::string_view name, const ParameterSetFields& added) {
    // Insertion goes before its iterator, hence the step past the named field: c added after a in
    // a, b gives a, c, b.
    const auto at = named(fields, name) + 1;
    fields.insert(at, added.begin(), added.end());
    return fields;
}

ParameterSetField bitsField(std::string_view name, std::int64_t value, int width) {
    return {name, value, FieldCoding::bits, width};
}

ParameterSetField ueField(std::string_view name, std::int64_t value) {
    return {name, value, FieldCoding::unsignedExpGolomb};
}

ParameterSetField seField(std::string_view name, std::int64_t value) {
    return {name, value, FieldCoding::signedExpGolomb};
}

}  // namespace ov::kit::testing
