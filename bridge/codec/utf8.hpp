#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ov::bridge {

// Why `bytes` is not valid UTF-8 ("invalid utf-8 sequence of {n} bytes from
// index {i}" or "incomplete utf-8 byte sequence from index {i}"), or none.
std::optional<std::string> utf8_fault(std::string_view bytes);

}  // namespace ov::bridge
