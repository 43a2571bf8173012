/*
 * Checks decode_key against a table of key texts, each of which must either decode to one known
 * 32-byte key or fail with an exact message and cause. The loop branches on whether the row names
 * an error. The good rows rest on encoded(32) and counting_key() producing the same bytes.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "client/token/base64url.hpp"
#include "client/token/session_token.hpp"

namespace ov::client {
namespace {

std::array<std::uint8_t, 32> counting_key() {
    std::array<std::uint8_t, 32> key;
    std::iota(key.begin(), key.end(), std::uint8_t{200});
    return key;
}

// Counts up from 200 as counting_key() does, so encoded(32) is the text of that key. For 64 bytes
// the counter passes 255 and wraps to 0, which does no harm since only the length matters there.
std::string encoded(std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{200});
    return base64url_encode(bytes);
}

struct Case {
    std::string text;
    std::string error;  // empty: decodes to counting_key()
    std::string cause = "";
};

TEST(DecodeKey, AcceptsExactlyThirtyTwoBytesWithOrWithoutTrailingPadding) {
    const std::string key = encoded(32);  // 43 symbols
    const std::vector<Case> cases = {
        {key, ""},
        {key + "=", ""},
        {key + "==========", ""},
        {key.substr(0, 20) + "=" + key.substr(20), "clave no válida", "padding is not allowed at offset 20"},
        {"=" + key, "clave no válida", "padding is not allowed at offset 0"},
        {key.substr(0, 42) + "+", "clave no válida", "invalid Base64url character at offset 42"},
        {key + " ", "clave no válida", "invalid Base64url character at offset 43"},
        {encoded(31), "la clave debe tener 32 bytes"},
        {encoded(33), "la clave debe tener 32 bytes"},
        {encoded(64), "la clave debe tener 32 bytes"},
        {"", "la clave debe tener 32 bytes"},
        {"====", "la clave debe tener 32 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto decoded = decode_key(c.text);
        if (c.error.empty()) {
            ASSERT_TRUE(decoded.ok()) << decoded.error().text();
            EXPECT_EQ(*decoded, counting_key());
            continue;
        }
        ASSERT_FALSE(decoded.ok());
        EXPECT_EQ(decoded.error().message(), c.error);
        // An empty cause demands that the error carries none, so a length error may not bring a
        // Base64url cause along.
        if (c.cause.empty()) {
            EXPECT_TRUE(decoded.error().causes().empty());
        } else {
            EXPECT_EQ(decoded.error().causes(), std::vector<std::string>{c.cause});
        }
    }
}

}  // namespace
}  // namespace ov::client
