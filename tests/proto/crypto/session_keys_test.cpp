/*
 * Checks that host and viewer reach the same session keys and comparison code from opposite halves
 * of the key pairs. The host brings two secrets, identity and ephemeral, and the viewer's public
 * key; the viewer brings one secret and the host's two public keys. host_side() and viewer_side()
 * build each end from the same fixed keys, and carries() tells whether a sealer and an opener
 * share a key. One test rebuilds the whole derivation from primitives, so a change made alike on
 * both sides is still caught.
 */
#include "proto/crypto/session_keys.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>

#include "proto/crypto/hkdf.hpp"
#include "proto/crypto/x25519.hpp"
#include "tests/proto/crypto/hex.hpp"

namespace ov::proto {
namespace {

using test::array32;
using test::bytes_of;

// Fixed secrets make each run derive the same keys and code; the matching public keys are computed
// where needed.
const SecretKey identity_secret(array32("7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb"));
const SecretKey ephemeral_secret(array32("5dafade0eaed6963904de9d7bc9a6208e7f665b912b9747ce6c2049c571ebee6"));
const SecretKey viewer_secret(array32("a54f4c828768a77796d343651b334a1868cc800ff7302462a754596d7106aaec"));
constexpr std::string_view session_id = "sesión-7f3a";

SessionKeys host_side(std::string_view context = session_id) {
    auto keys = host_keys(identity_secret, ephemeral_secret, public_key(viewer_secret), context);
    EXPECT_TRUE(keys.ok());
    return std::move(keys).value();
}

// Takes every input and hands back the Result, so that tests can vary one input at a time; the
// overload below fills in the usual ones and expects success.
Result<SessionKeys> viewer_side(const SecretKey& secret, const PublicKey& identity,
                                const PublicKey& ephemeral, std::string_view context) {
    return viewer_keys(secret, identity, ephemeral, context);
}

SessionKeys viewer_side(std::string_view context = session_id) {
    auto keys =
        viewer_side(viewer_secret, public_key(identity_secret), public_key(ephemeral_secret), context);
    EXPECT_TRUE(keys.ok());
    return std::move(keys).value();
}

// Six digits as two groups of three with one space between them.
bool is_code_text(std::string_view code) {
    // The length is checked first, so that reading code[3] stays in range.
    if (code.size() != 7 || code[3] != ' ') return false;
    return std::ranges::all_of(code.substr(0, 3), ::isdigit) &&
           std::ranges::all_of(code.substr(4), ::isdigit);
}

// True when what `from` seals, `to` opens.
bool carries(Sealer& from, Opener& to) {
    // Sealing moves the sender's counter on even when the open fails. A pair used again after a
    // failure would be out of step and fail whatever its keys.
    auto sealed = from.seal(bytes_of("ping"));
    return sealed.ok() && to.open(*sealed).ok();
}

TEST(SessionKeys, BothSidesDeriveTheSameKeysAndCode) {
    SessionKeys host = host_side();
    SessionKeys viewer = viewer_side();
    EXPECT_EQ(host.code, viewer.code);
    EXPECT_TRUE(is_code_text(host.code)) << host.code;
    EXPECT_TRUE(carries(host.sealer, viewer.opener));
    EXPECT_TRUE(carries(viewer.sealer, host.opener));
    // The two directions use different keys.
    SessionKeys fresh_host = host_side();
    // A fresh host has both counters at 0, so only differing keys can make this fail.
    EXPECT_FALSE(carries(fresh_host.sealer, fresh_host.opener));
}

// The key schedule is wire format: recompute it from the primitives, in the
// documented byte order, and check what each side seals and shows.
TEST(SessionKeys, FollowTheDocumentedSchedule) {
    const PublicKey viewer_public = public_key(viewer_secret);
    std::vector<std::uint8_t> input_key;
    // The order matters: the identity secret's shared value fills the first 32 bytes of the input
    // key, the ephemeral one's the last 32.
    for (const SecretKey& secret : {identity_secret, ephemeral_secret}) {
        std::array<std::uint8_t, 32> shared;
        ASSERT_EQ(crypto_scalarmult(shared.data(), secret.data(), viewer_public.data()), 0);
        input_key.insert(input_key.end(), shared.begin(), shared.end());
    }
    std::vector<std::uint8_t> salted = bytes_of("orvane e2e v1");
    // The salt is the SHA-256 of the label followed directly by the session id, which ties the
    // keys to one session.
    std::ranges::copy(session_id, std::back_inserter(salted));
    std::array<std::uint8_t, 32> salt;
    crypto_hash_sha256(salt.data(), salted.data(), salted.size());
    std::vector<std::uint8_t> info = bytes_of("orvane e2e v1");
    // Viewer, ephemeral, identity: the host's two keys come in the opposite order to the shared
    // values above. With the 13-byte label, info is 13 + 3 * 32 = 109 bytes.
    for (const PublicKey& key : {viewer_public, public_key(ephemeral_secret), public_key(identity_secret)}) {
        info.insert(info.end(), key.begin(), key.end());
    }
    // One expansion yields everything: bytes 0 to 31 key the viewer's messages, 32 to 63 the
    // host's, and 64 to 67 become the code.
    const auto output = hkdf_expand<68>(hkdf_extract(salt, input_key), info);
    const SecretKey viewer_to_host(output.bytes().subspan<0, 32>());
    const SecretKey host_to_viewer(output.bytes().subspan<32, 32>());

    SessionKeys host = host_side();
    SessionKeys viewer = viewer_side();
    EXPECT_EQ(host.code, comparison_code(output.bytes().subspan<64, 4>()));
    // Openers made straight from the recomputed keys: they accept a side's message only if its
    // sealer has exactly that key.
    Opener expected_from_host(host_to_viewer);
    Opener expected_from_viewer(viewer_to_host);
    EXPECT_TRUE(carries(host.sealer, expected_from_host));
    EXPECT_TRUE(carries(viewer.sealer, expected_from_viewer));
}

TEST(SessionKeys, EveryInputChangesTheKeysAndTheCode) {
    const SecretKey other(array32("4b6df7f2b48fa0159d452f79d8d54fc34946dd521528959472f88922eced64ae"));
    const PublicKey identity = public_key(identity_secret), ephemeral = public_key(ephemeral_secret);
    struct Variant {
        const char* name;
        Result<SessionKeys> keys;
    };
    Variant variants[] = {
        {"context", viewer_side(viewer_secret, identity, ephemeral, "sesión-7f3b")},
        {"viewer key", viewer_side(other, identity, ephemeral, session_id)},
        {"host identity key", viewer_side(viewer_secret, public_key(other), ephemeral, session_id)},
        {"host ephemeral key", viewer_side(viewer_secret, identity, public_key(other), session_id)},
    };
    for (auto& variant : variants) {
        SCOPED_TRACE(variant.name);
        ASSERT_TRUE(variant.keys.ok());
        // A new host for each variant, since carries() advances the sealer; otherwise later rounds
        // could fail on the counter instead of the key.
        SessionKeys host = host_side();
        EXPECT_NE(variant.keys->code, host.code);
        EXPECT_FALSE(carries(host.sealer, variant.keys->opener));
        // The failed open just above did not touch host.opener, so both counters are at 0 here.
        EXPECT_FALSE(carries(variant.keys->sealer, host.opener));
    }
}

TEST(SessionKeys, LowOrderKeysMakeNoKeys) {
    const PublicKey zero{};
    const PublicKey good = public_key(ephemeral_secret);
    // The number 1 in little-endian form. Like zero it is a point of low order, for which X25519
    // gives an all-zero shared value whatever the secret, so such a key must be refused.
    const PublicKey one = array32("0100000000000000000000000000000000000000000000000000000000000000");

    auto host = host_keys(identity_secret, ephemeral_secret, zero, session_id);
    ASSERT_FALSE(host.ok());
    EXPECT_EQ(host.error().text(), "invalid public key");

    // The bad key takes each position once, next to a good one, so checking only one of the two
    // would not pass.
    for (auto [identity, ephemeral] : {std::pair{zero, good}, std::pair{good, one}}) {
        auto viewer = viewer_keys(viewer_secret, identity, ephemeral, session_id);
        ASSERT_FALSE(viewer.ok());
        EXPECT_EQ(viewer.error().text(), "invalid public key");
    }
}

// Example: 01 02 03 04 is 16777216 + 131072 + 768 + 4 = 16,909,060, whose last six digits print as
// "909 060".
TEST(ComparisonCode, IsTheBigEndianNumberModuloAMillionInTwoPaddedGroups) {
    struct Case {
        std::array<std::uint8_t, 4> bytes;
        std::string_view code;
    };
    // The cases surround the points where padding and wrapping matter: 99,999 needs a leading
    // zero, 999,999 is the largest code, and 1,000,000 comes back to the code of zero. The last
    // one needs all 32 bits unsigned.
    const Case cases[] = {
        {{0x00, 0x00, 0x00, 0x00}, "000 000"},  //
        {{0x00, 0x00, 0x00, 0x2a}, "000 042"},  // 42
        {{0x00, 0x00, 0x03, 0xe8}, "001 000"},  // 1,000
        {{0x00, 0x01, 0x86, 0x9f}, "099 999"},  // 99,999
        {{0x00, 0x01, 0x86, 0xa0}, "100 000"},  // 100,000
        {{0x00, 0x0f, 0x42, 0x3f}, "999 999"},  // 999,999
        {{0x00, 0x0f, 0x42, 0x40}, "000 000"},  // 1,000,000
        {{0x01, 0x02, 0x03, 0x04}, "909 060"},  // 16,909,060
        {{0xff, 0xff, 0xff, 0xff}, "967 295"},  // 4,294,967,295
    };
    for (const auto& c : cases) EXPECT_EQ(comparison_code(c.bytes), c.code);
}

}  // namespace
}  // namespace ov::proto
