/*
 * Checks X25519 key derivation and agreement against fixed keys, then against generated ones. Both
 * parties must reach the same shared secret from their own secret and the other's public key, so
 * each agreement is computed from both ends. The remaining tests cover edge cases: secrets whose
 * bits are not yet clamped, and peer points that must give an error instead of a secret.
 */
#include "proto/crypto/x25519.hpp"

#include <gtest/gtest.h>

#include "tests/proto/crypto/hex.hpp"

namespace ov::proto {
namespace {

using test::array32;

// RFC 7748, section 6.1.
const SecretKey alice_secret(array32("7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb"));
const PublicKey alice_public = array32("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
const SecretKey bob_secret(array32("5dafade0eaed6963904de9d7bc9a6208e7f665b912b9747ce6c2049c571ebee6"));
const PublicKey bob_public = array32("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
const SecretKey shared(array32("4a5a2c0d4eaf78d3bb62920725a17ba97daac1fa1ee86fda5540968d09d91c47"));

TEST(X25519, MatchesRfc7748Vectors) {
    EXPECT_EQ(public_key(alice_secret), alice_public);
    EXPECT_EQ(public_key(bob_secret), bob_public);
    auto from_alice = dh(alice_secret, bob_public);
    auto from_bob = dh(bob_secret, alice_public);
    ASSERT_TRUE(from_alice.ok() && from_bob.ok());
    EXPECT_EQ(*from_alice, shared);
    EXPECT_EQ(*from_bob, shared);
}

// The secrets are unclamped random bytes; the clamping happens inside.
TEST(X25519, ClampingIsAppliedInsideNotStored) {
    std::array<std::uint8_t, 32> clamped;
    std::ranges::copy(alice_secret.bytes(), clamped.begin());
    clamped[0] &= 248;
    // Clamping clears the low three bits of byte 0 and the top bit of byte 31, and sets bit 6 of
    // byte 31. Here 0x77 becomes 0x70 and 0x2a becomes 0x6a, so the clamped copy really differs
    // from the stored key.
    clamped[31] = static_cast<std::uint8_t>((clamped[31] & 127) | 64);
    // Had the constructor clamped its input, both keys would hold the same bytes and this check
    // would fail.
    EXPECT_FALSE(SecretKey(clamped) == alice_secret);
    EXPECT_EQ(public_key(SecretKey(clamped)), alice_public);
}

TEST(X25519, GeneratedSecretsDifferAndAgree) {
    const SecretKey a = generate_secret(), b = generate_secret();
    EXPECT_FALSE(a == b);
    auto ab = dh(a, public_key(b));
    auto ba = dh(b, public_key(a));
    ASSERT_TRUE(ab.ok() && ba.ok());
    EXPECT_EQ(*ab, *ba);
}

// Every point of small order on Curve25519 (and a copy with the ignored top
// bit set) gives the all-zero shared secret.
TEST(X25519, LowOrderPointsAreRefused) {
    const std::vector<std::string_view> points = {
        "0000000000000000000000000000000000000000000000000000000000000000",  // 0
        "0100000000000000000000000000000000000000000000000000000000000000",  // 1
        "e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800",  // order 8
        "5f9c95bca3508c24b1d0b1559c83ef5b04445cc4581c8e86d8224eddd09f1157",  // order 8
        "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // p - 1
        "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // p
        "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // p + 1
        "0000000000000000000000000000000000000000000000000000000000000080",  // 0, top bit set
    };
    for (std::string_view point : points) {
        auto result = dh(alice_secret, array32(point));
        // Streaming the point names the failing encoding, since the loop shares one assertion.
        ASSERT_FALSE(result.ok()) << point;
        EXPECT_EQ(result.error().text(), "invalid public key");
    }
}

}  // namespace
}  // namespace ov::proto
