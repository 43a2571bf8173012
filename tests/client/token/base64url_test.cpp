/*
 * Pins down the Base64url codec: unpadded text, the URL alphabet, and exactly one accepted text
 * for a given byte string. The first test runs known pairs in both directions, the second lists
 * texts that must be refused with their full messages, and the third encodes and decodes byte
 * strings of growing length.
 */
#include "client/token/base64url.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::client {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

struct Decodes {
    std::string text;
    std::vector<std::uint8_t> bytes;
};

TEST(Base64url, DecodesCanonicalText) {
    // A text of 2 or 3 symbols past a full group of four carries 1 or 2 more bytes. In "-_8" the
    // values 62, 63 and 60 give the bits 111110 111111 111100, that is 0xFB, 0xFF and two spare
    // zero bits.
    const std::vector<Decodes> cases = {
        {"", {}},
        {"Zg", bytes_of("f")},
        {"Zm8", bytes_of("fo")},
        {"Zm9v", bytes_of("foo")},
        {"Zm9vYg", bytes_of("foob")},
        {"Zm9vYmE", bytes_of("fooba")},
        {"Zm9vYmFy", bytes_of("foobar")},
        // The two symbols where the URL alphabet differs from the standard one.
        {"-_8", {0xFB, 0xFF}},
        {"AP__", {0x00, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto decoded = base64url_decode(c.text);
        ASSERT_TRUE(decoded.ok()) << decoded.error().text();
        EXPECT_EQ(*decoded, c.bytes);
        EXPECT_EQ(base64url_encode(c.bytes), c.text);
    }
}

struct Refuses {
    std::string text;
    // Compared as a whole, so rewording a message or shifting an offset breaks the test.
    std::string error;
};

TEST(Base64url, RefusesEverythingButCanonicalText) {
    // Offsets count bytes from 0 and point at the first offender, so "Zm9vYmFy====" fails at 8 and
    // a two-byte character at its first byte. A single leftover symbol carries 6 bits, too few for
    // a byte. Two symbols leave 4 spare bits and three leave 2; they must be zero, or several
    // texts would decode to the same bytes.
    const std::vector<Refuses> cases = {
        {"Zg==", "padding is not allowed at offset 2"},
        {"Zm8=", "padding is not allowed at offset 3"},
        {"Zm9vYmFy====", "padding is not allowed at offset 8"},
        {"Zm9v YmFy", "invalid Base64url character at offset 4"},
        {"Zm9vYmFy\n", "invalid Base64url character at offset 8"},
        {"\tZm9v", "invalid Base64url character at offset 0"},
        {"Zm+v", "invalid Base64url character at offset 2"},
        {"Zm/v", "invalid Base64url character at offset 2"},
        {"Zm.v", "invalid Base64url character at offset 2"},
        {std::string("Zm\0v", 4), "invalid Base64url character at offset 2"},
        {"Zm\xC3\xA9", "invalid Base64url character at offset 2"},
        {"Z", "Base64url text leaves a single symbol over"},
        {"Zm9vY", "Base64url text leaves a single symbol over"},
        // "f" is "Zg"; "Zh".."Zv" differ only in the spare low bits.
        {"Zh", "Base64url text has non-zero bits after its last byte"},
        {"Zv", "Base64url text has non-zero bits after its last byte"},
        // "fo" is "Zm8"; "Zm9" sets a spare bit.
        {"Zm9", "Base64url text has non-zero bits after its last byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto decoded = base64url_decode(c.text);
        ASSERT_FALSE(decoded.ok());
        EXPECT_EQ(decoded.error().text(), c.error);
    }
}

TEST(Base64url, EveryByteStringSurvivesTheRoundTrip) {
    std::vector<std::uint8_t> bytes;
    for (int length = 0; length <= 300; ++length) {
        const auto text = base64url_encode(bytes);
        // Four symbols per three bytes, rounded up, with no padding: 1 byte gives 6 / 3 = 2, 2
        // bytes give 10 / 3 = 3 and 3 bytes give 14 / 3 = 4.
        EXPECT_EQ(text.size(), (bytes.size() * 4 + 2) / 3);
        const auto decoded = base64url_decode(text);
        ASSERT_TRUE(decoded.ok()) << "length " << length << ": " << decoded.error().text();
        ASSERT_EQ(*decoded, bytes) << "length " << length;
        // Appended after the checks, so each round tests exactly `length` bytes, starting with
        // none. As 167 is odd, the first 256 bytes appended take every value once.
        bytes.push_back(static_cast<std::uint8_t>(length * 167 + 13));
    }
}

}  // namespace
}  // namespace ov::client
