/*
 * Checks both directions between a six-byte hardware address and its text: writing gives one fixed
 * form, while reading also accepts upper case.
 */
#include "client/wake/mac_address.hpp"

#include <gtest/gtest.h>

namespace ov::client {
namespace {

TEST(MacText, IsLowerCaseHexPairsJoinedByColons) {
    EXPECT_EQ(mac_text({0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}), "00:1a:2b:3c:4d:5e");
    // 0x0b and 0x01 must keep their leading zero.
    EXPECT_EQ(mac_text({0xff, 0xa0, 0x0b, 0x01, 0x10, 0xfe}), "ff:a0:0b:01:10:fe");
}

TEST(ParseMacText, ReadsOnlyTheSixPairForm) {
    struct Case {
        const char* text;
        std::optional<MacAddress> expected;
    };
    // "0:1a:2b:3c:4d:5e0" has the 17 characters of a valid text, so checking the length alone
    // would not refuse it.
    const Case cases[] = {
        {"00:1a:2b:3c:4d:5e", MacAddress{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}},
        {"02:AA:bb:Cc:dD:ee", MacAddress{0x02, 0xaa, 0xbb, 0xcc, 0xdd, 0xee}},
        {"00:1a:2b:3c:4d", std::nullopt},
        {"00:1a:2b:3c:4d:5e:", std::nullopt},
        {"00-1a-2b-3c-4d-5e", std::nullopt},
        {"00:1a:2b:3c:4d:5g", std::nullopt},
        {"0:1a:2b:3c:4d:5e0", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_mac_text(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace ov::client
