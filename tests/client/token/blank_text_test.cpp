#include "client/token/blank_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::client {
namespace {

TEST(BlankText, OnlyUnicodeWhiteSpaceIsBlank) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {" ", true},
        {" \t\r\n\v\f", true},
        {"\u00A0", true},        // no-break space
        {"\u3000\u2003", true},  // ideographic and em space
        {"\u2028\u0085", true},  // line separator, next line
        {"a", false},
        {"  Ana  ", false},
        {"\u200B", false},  // zero-width space has no White_Space property
        {" \xFF ", false},  // malformed UTF-8
        {"\xC2", false},    // truncated sequence
    };
    for (const auto& [text, blank] : cases) {
        EXPECT_EQ(is_blank(text), blank) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace ov::client
