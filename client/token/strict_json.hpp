#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "proto/base/result.hpp"

namespace ov::client {

// Reads `text` as exactly one JSON object (RFC 8259), with nothing but white
// space after it. Stricter than nlohmann's own parser: an object that names
// a member twice, at any depth, is refused instead of keeping the last one,
// so no two readers can disagree on what the text says.
// Error texts give byte offsets, never the input itself.
Result<nlohmann::json> read_json_object(std::string_view text);

}  // namespace ov::client
