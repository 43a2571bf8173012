#include "proto/tls/fingerprint.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ov::proto {
namespace {

// 32 distinct bytes 0x00, 0x11 ... so that a swapped nibble or pair shows.
const std::string bare = "00112233445566778899aabbccddeeff0f1e2d3c4b5a69788796a5b4c3d2e1f0";

Fingerprint expected() {
    Fingerprint out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint8_t>(std::stoul(bare.substr(2 * i, 2), nullptr, 16));
    return out;
}

std::string joined_pairs(const std::string& hex, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        if (i != 0) out += separator;
        out += hex.substr(i, 2);
    }
    return out;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(ParseFingerprint, AcceptsEveryWrittenFormOfTheSameDigits) {
    const std::string with_noise =
        bare.substr(0, 10) + "g" + bare.substr(10, 20) + "z\xc3\xa9 " + bare.substr(30);
    const struct {
        const char* form;
        std::string text;
    } cases[] = {
        {"bare lower case", bare},
        {"bare upper case", upper(bare)},
        {"colon pairs", joined_pairs(bare, ":")},
        {"space pairs", joined_pairs(bare, " ")},
        {"dash pairs, upper case", upper(joined_pairs(bare, "-"))},
        {"non-hex letters and non-ASCII dropped", with_noise},
    };
    for (const auto& c : cases) {
        auto parsed = parse_fingerprint(c.text);
        ASSERT_TRUE(parsed.ok()) << c.form << ": " << parsed.error().text();
        EXPECT_EQ(*parsed, expected()) << c.form;
    }
}

TEST(ParseFingerprint, RefusesWrongDigitCounts) {
    const struct {
        const char* form;
        std::string text;
        const char* message;
    } cases[] = {
        {"63 digits", bare.substr(1), "fingerprint is not hex"},
        {"63 digits between separators", joined_pairs(bare, ":").substr(1), "fingerprint is not hex"},
        {"62 digits", bare.substr(2), "fingerprint must be 32 bytes (SHA-256)"},
        {"66 digits", bare + "ab", "fingerprint must be 32 bytes (SHA-256)"},
        {"empty", "", "fingerprint must be 32 bytes (SHA-256)"},
        {"no hex digit at all", "xyz: -", "fingerprint must be 32 bytes (SHA-256)"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_fingerprint(c.text);
        ASSERT_FALSE(parsed.ok()) << c.form;
        EXPECT_EQ(parsed.error().message(), c.message) << c.form;
    }
}

TEST(Fingerprint, IsTheSha256OfTheWholeInput) {
    // FIPS 180-2 test vector for "abc".
    const std::string abc = "abc";
    const auto digest = fingerprint(std::span(reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()));
    EXPECT_EQ(to_hex(digest), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace ov::proto
