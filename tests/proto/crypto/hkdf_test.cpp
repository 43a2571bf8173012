/*
 * Checks HKDF and HMAC over SHA-256 against published vectors. Extract and expand run in sequence
 * as in real use, with the extracted key feeding the expansion, and both results are compared, so
 * a failure shows which step went wrong. The HMAC test checks that splitting the input into parts
 * does not change the result.
 */
#include "proto/crypto/hkdf.hpp"

#include <gtest/gtest.h>

#include <numeric>

#include "tests/proto/crypto/hex.hpp"

namespace ov::proto {
namespace {

using test::from_hex;

// Consecutive byte values, as the vectors use them: counting(0xf0, 10) gives 0xf0 to 0xf9, and
// counting(0xb0, 80) ends exactly at 0xff.
std::vector<std::uint8_t> counting(std::uint8_t first, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// Inputs are raw bytes, expected results hex text. The number of digits in okm also selects the
// output length to ask for.
struct Rfc5869Case {
    const char* name;
    std::vector<std::uint8_t> input_key, salt, info;
    std::string_view prk, okm;
};

// The output length is a template argument, so each length has its own instantiation; copying into
// a vector gives them one common type to compare.
template <std::size_t N>
std::vector<std::uint8_t> expand(const SecretKey& prk, Bytes info) {
    const auto okm = hkdf_expand<N>(prk, info);
    return {okm.bytes().begin(), okm.bytes().end()};
}

// RFC 5869, appendix A, test cases 1 to 3 (SHA-256).
TEST(Hkdf, MatchesRfc5869Vectors) {
    const std::vector<Rfc5869Case> cases = {
        {"basic", std::vector<std::uint8_t>(22, 0x0b), counting(0x00, 13), counting(0xf0, 10),
         "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5",
         "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        {"long inputs", counting(0x00, 80), counting(0x60, 80), counting(0xb0, 80),
         "06a6b88c5853361a06104c9ceb35b45cef760014904671014a193f40c15fc244",
         "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09da3"
         "275600c2f"
         "09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
        {"empty salt and info",
         std::vector<std::uint8_t>(22, 0x0b),
         {},
         {},
         "19ef24a32c717b167f33a91d6f648bdf96596776afdb6377ac434c1c293ccb04",
         "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The salt goes first, then the input key. Swapping them would still run but give another
        // key.
        const SecretKey prk = hkdf_extract(c.salt, c.input_key);
        EXPECT_EQ(std::vector<std::uint8_t>(prk.bytes().begin(), prk.bytes().end()), from_hex(c.prk));
        // Two digits per byte: 84 digits select 42 bytes, and any other count takes the 82-byte
        // branch.
        const auto okm = c.okm.size() == 2 * 42 ? expand<42>(prk, c.info) : expand<82>(prk, c.info);
        EXPECT_EQ(okm, from_hex(c.okm));
    }
}

// RFC 4231 test case 2: a key shorter than the block, data given in pieces.
TEST(Hkdf, HmacOverSeveralPartsEqualsHmacOverTheirConcatenation) {
    const std::string_view key = "Jefe", first = "what do ya want ", second = "for nothing?";
    auto bytes = [](std::string_view text) {
        // The size comes from the view, so the literal's closing NUL stays out of the MAC.
        return Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    };
    // The empty part in the middle must add nothing to the MAC.
    const SecretKey mac = hmac_sha256(bytes(key), {bytes(first), {}, bytes(second)});
    EXPECT_EQ(std::vector<std::uint8_t>(mac.bytes().begin(), mac.bytes().end()),
              from_hex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
}

}  // namespace
}  // namespace ov::proto
