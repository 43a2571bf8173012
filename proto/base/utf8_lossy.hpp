#pragma once

#include <string>
#include <string_view>

namespace ov {

// `bytes` as UTF-8 text, each ill-formed sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace ov
