#pragma once

#include <string_view>

namespace ov::client {

// True when the UTF-8 text is empty or made only of Unicode white space
// (the White_Space property). A malformed sequence counts as a character
// that is not white space.
bool is_blank(std::string_view utf8);

}  // namespace ov::client
