/*
 * Checks read_json_object on short texts and on one very deep one. Accepted short texts must give
 * the same value as the JSON library's own parser, and refused ones an exact error text, with its
 * byte offset where it has one. In {"a":1} {"a":2} the first object fills bytes 0 to 6 and a space
 * byte 7, so the surplus starts at byte 8.
 */
#include "client/token/strict_json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::client {
namespace {

struct JsonCase {
    std::string text;
    std::string error;  // empty: read
};

TEST(StrictJson, ReadsOneObjectAndRefusesRepeatedMembersAtAnyDepth) {
    const std::vector<JsonCase> cases = {
        {R"({"a":1,"b":[1,{"a":2}],"c":{"a":null}})", ""},
        // The same name in sibling objects is no repetition.
        {R"({"list":[{"x":1},{"x":2}]})", ""},
        {" {}\n\t ", ""},
        {R"({"a":1,"a":1})", "duplicate object member"},
        {R"({"a":{"x":1,"y":{},"x":2}})", "duplicate object member"},
        {R"({"a":[{"x":1,"x":2}]})", "duplicate object member"},
        {R"({"a":1} {"a":2})", "unexpected data after the JSON value at byte 8"},
        {R"({"a":1}x)", "unexpected data after the JSON value at byte 7"},
        {R"([{"a":1}])", "JSON value is not an object"},
        {R"("text")", "JSON value is not an object"},
        {R"({"a":1)", "invalid JSON at byte 6"},
        {R"({"a":tru})", "invalid JSON at byte 8"},
        {"{\"a\":\"\xFF\"}", "invalid JSON at byte 6"},
        {R"({"a":1 /* note */})", "invalid JSON at byte 7"},
        {"", "invalid JSON at byte 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = read_json_object(c.text);
        if (c.error.empty()) {
            ASSERT_TRUE(read.ok()) << read.error().text();
            EXPECT_EQ(*read, nlohmann::json::parse(c.text));
        } else {
            ASSERT_FALSE(read.ok());
            EXPECT_EQ(read.error().text(), c.error);
        }
    }
}

TEST(StrictJson, DeepNestingIsReadWithoutExhaustingTheStack) {
    // Arrays nested 100,000 deep make a text of 200,006 bytes; a reader that recursed once per
    // level would need as many stack frames.
    const std::size_t depth = 100'000;
    const std::string text = R"({"a":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
    EXPECT_TRUE(read_json_object(text).ok());
}

}  // namespace
}  // namespace ov::client
