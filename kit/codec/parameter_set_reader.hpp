#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "kit/codec/parameter_sets.hpp"
#include "kit/codec/rbsp_bits.hpp"

namespace ov::kit {

// The values a field may hold: from the lowest to the highest, both
// included, in steps of `step` from the lowest.
struct Allowed {
    std::int64_t lowest;
    std::int64_t highest;
    std::int64_t step = 1;
};

constexpr Allowed only(std::int64_t value) {
    return {value, value};
}

// Reads the fields of one parameter set's payload in order, each against the
// values it may hold, and records them. The first field outside its values,
// or past the end of the payload, refuses the set: from then on every read
// gives the lowest value it allows and records nothing, so that a reader may
// go on to its end without checking after each field (a count read after a
// refusal is within its bounds).
class ParameterSetReader {
public:
    // `payload`: the unit after its NAL header, emulation prevention bytes
    // still in, read where it lies (it must outlive the reader) and only as
    // far as the fields asked for.
    explicit ParameterSetReader(std::span<const std::uint8_t> payload);

    // A field of `width` bits (up to 32).
    std::int64_t u(std::string_view name, int width, Allowed allowed);
    bool flag(std::string_view name, bool allowed);
    // A flag that may hold either value.
    bool anyFlag(std::string_view name);
    // Exp-Golomb fields, unsigned and signed.
    std::int64_t ue(std::string_view name, Allowed allowed);
    std::int64_t se(std::string_view name, Allowed allowed);
    // A field of `width` bits of the NAL unit header, read by the caller.
    void given(std::string_view name, std::int64_t value, int width, Allowed allowed);

    // Bits of `value` up to the end of the byte, as many as there are.
    void alignment(std::string_view name, bool value);
    // Bytes read, the payload's emulation prevention bytes left out.
    std::size_t bytesRead() const { return (bits_.position() + 7) / 8; }

    // The payload must end here: its stop bit, then zeros to the end of its byte.
    ParameterSetReading finish() &&;
    // The fields read, of a unit whose data goes on after them (a slice's header).
    ParameterSetReading fieldsRead() && { return std::move(reading_); }

    bool refused() const { return !reading_.refusedAt.empty(); }

private:
    std::int64_t checked(const ParameterSetField& field, Allowed allowed);

    RbspBits bits_;
    ParameterSetReading reading_;
};

// The start of a video usability information that both codecs share, as our
// encoders write it: no aspect ratio or overscan, limited-range BT.709
// signalling (the matrix field is named `matrixField`), no chroma location.
void readVideoSignal(ParameterSetReader& in, std::string_view matrixField);

// The per-codec readers behind readParameterSet, for a unit of one of their
// parameter set types.
ParameterSetReading readH264ParameterSet(std::span<const std::uint8_t> nal);
ParameterSetReading readHevcParameterSet(std::span<const std::uint8_t> nal);

}  // namespace ov::kit
