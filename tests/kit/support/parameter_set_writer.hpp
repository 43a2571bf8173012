#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kit/codec/parameter_sets.hpp"
#include "kit/frames/shared_bytes.hpp"
#include "kit/frames/video_codec.hpp"

namespace ov::kit::testing {

// Writes parameter sets field by field, as a peer could: our encoders' sets
// as the decoder's reader reads them, with fields changed or added.
using ParameterSetFields = std::vector<ParameterSetField>;

// A NAL unit of `header` then `payload` with emulation prevention bytes put in.
SharedBytes nalUnit(std::vector<std::uint8_t> header, std::span<const std::uint8_t> payload);

// The fields of a set the decoder's reader takes; throws when it refuses it.
ParameterSetFields fieldsOf(VideoCodec codec, std::span<const std::uint8_t> set);

// The NAL unit of `fields` in order, its header's first (as the reader
// gives them), a stop bit after the last.
SharedBytes writeParameterSet(VideoCodec codec, const ParameterSetFields& fields);

// `fields` with the first one named `name` holding `value`; throws when there is none.
ParameterSetFields withValue(ParameterSetFields fields, std::string_view name, std::int64_t value);
// `fields` with `added` after the first one named `name`; throws when there is none.
ParameterSetFields withAfter(ParameterSetFields fields, std::string_view name, const ParameterSetFields& added);

ParameterSetField bitsField(std::string_view name, std::int64_t value, int width = 1);
ParameterSetField ueField(std::string_view name, std::int64_t value);
ParameterSetField seField(std::string_view name, std::int64_t value);

}  // namespace ov::kit::testing
