/*
 * Checks that Sealer and Opener agree on a ChaCha20-Poly1305 message format in which a counter on
 * each side supplies the nonce. Nothing but the sealed bytes passes between them, so messages open
 * only in the order they were sealed, and a failed open must leave the counter alone.
 * reference_seal() computes the expected bytes with libsodium directly, which pins the format
 * itself and not merely the agreement of the two classes.
 */
#include "proto/crypto/sealing.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <limits>
#include <string>
#include <string_view>

#include "tests/proto/crypto/hex.hpp"

namespace ov::proto {
namespace {

using test::bytes_of;

// Every refused open gives this one text, whether the input was altered, replayed, too short or
// sealed with another key.
constexpr std::string_view tampered = "la sesión no se pudo verificar (posible manipulación)";
// Marks the end of the counter's range and is never used for a message, so last_counter - 1 is the
// highest usable value.
constexpr std::uint64_t last_counter = std::numeric_limits<std::uint64_t>::max();

// Bytes counting up from the seed: 7 gives 7, 8, ... 38, and another seed gives an unrelated key.
SecretKey test_key(std::uint8_t seed = 7) {
    std::array<std::uint8_t, 32> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(seed + i);
    return SecretKey(bytes);
}

// What libsodium itself produces for message number `counter`, the nonce
// spelled out byte by byte.
std::vector<std::uint8_t> reference_seal(const SecretKey& key, std::uint64_t counter,
                                         const std::vector<std::uint8_t>& plaintext) {
    std::array<std::uint8_t, 12> nonce{};
    // Bytes 0 to 3 stay zero and the lowest counter byte lands at index 4: 0x0102030405060708
    // becomes 08 07 06 05 04 03 02 01.
    for (int i = 0; i < 8; ++i) nonce[4 + i] = static_cast<std::uint8_t>(counter >> (8 * i));
    // Room for the 16-byte tag that follows the ciphertext.
    std::vector<std::uint8_t> out(plaintext.size() + 16);
    unsigned long long length = 0;
    crypto_aead_chacha20poly1305_ietf_encrypt(out.data(), &length, plaintext.data(), plaintext.size(),
                                              nullptr, 0, nullptr, nonce.data(), key.data());
    out.resize(length);
    return out;
}

TEST(Sealing, RoundTripAdvancesBothCounters) {
    Sealer sealer(test_key());
    Opener opener(test_key());
    for (std::string_view text : {"hola", "", "un mensaje algo más largo que los anteriores"}) {
        auto sealed = sealer.seal(bytes_of(text));
        ASSERT_TRUE(sealed.ok());
        // The ciphertext is as long as the text, and the tag adds 16 bytes: "hola" makes 20.
        EXPECT_EQ(sealed->size(), text.size() + 16);
        auto opened = opener.open(*sealed);
        ASSERT_TRUE(opened.ok()) << opened.error().text();
        EXPECT_EQ(*opened, bytes_of(text));
    }
    // The empty message used up a nonce like the other two.
    EXPECT_EQ(sealer.counter(), 3u);
    EXPECT_EQ(opener.counter(), 3u);
}

TEST(Sealing, EmptyPlaintextIsTheTagAlone) {
    Sealer sealer(test_key());
    Opener opener(test_key());
    auto sealed = sealer.seal({});
    ASSERT_TRUE(sealed.ok());
    EXPECT_EQ(sealed->size(), 16u);
    auto opened = opener.open(*sealed);
    ASSERT_TRUE(opened.ok());
    EXPECT_TRUE(opened->empty());
    // An opener that skipped counting empty messages would fall out of step with the sealer.
    EXPECT_EQ(opener.counter(), 1u);
}

TEST(Sealing, NonceIsFourZeroBytesThenTheCounterLittleEndian) {
    const auto plaintext = bytes_of("frame");
    // Eight different bytes in the third value reveal any mistake in byte order, which 0 and 1
    // alone could miss.
    for (std::uint64_t counter :
         {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{0x0102030405060708}, last_counter - 1}) {
        Sealer sealer(test_key(), counter);
        auto sealed = sealer.seal(plaintext);
        ASSERT_TRUE(sealed.ok());
        EXPECT_EQ(*sealed, reference_seal(test_key(), counter, plaintext)) << "counter " << counter;
    }
}

TEST(Sealing, FlippedBitFailsAndLeavesTheCounterSoTheNextGenuineMessageOpens) {
    Sealer sealer(test_key());
    Opener opener(test_key());
    auto first = sealer.seal(bytes_of("primero"));
    ASSERT_TRUE(first.ok());
    // "primero" has 7 bytes, so the sealed message has 23 and the bits tried are 0 and 183, the
    // latter being the top bit of byte 22.
    for (std::size_t bit : {std::size_t{0}, first->size() * 8 - 1}) {  // in the ciphertext, in the tag
        auto altered = *first;
        altered[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        auto opened = opener.open(altered);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().text(), tampered);
        // Were the counter to advance here, one forged message would be enough to make all genuine
        // ones fail.
        EXPECT_EQ(opener.counter(), 0u);
    }
    auto opened = opener.open(*first);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(*opened, bytes_of("primero"));
}

TEST(Sealing, ReplayReorderShortInputAndForeignKeyAreRefused) {
    Sealer sealer(test_key());
    auto first = sealer.seal(bytes_of("uno"));
    auto second = sealer.seal(bytes_of("dos"));
    ASSERT_TRUE(first.ok() && second.ok());

    Opener replayed(test_key());
    ASSERT_TRUE(replayed.open(*first).ok());
    // The message was sealed under counter 0, but this opener now expects 1.
    EXPECT_EQ(replayed.open(*first).error().text(), tampered);

    Opener reordered(test_key());
    // Here it is the other way round: sealed under 1 while the opener still expects 0.
    EXPECT_EQ(reordered.open(*second).error().text(), tampered);

    Opener foreign(test_key(99));
    EXPECT_EQ(foreign.open(*first).error().text(), tampered);

    Opener short_input(test_key());
    // All shorter than the 16-byte tag, so there is nothing to verify; 15 is the longest such
    // size.
    for (std::size_t size : {0, 1, 15}) {
        std::vector<std::uint8_t> input(size);
        EXPECT_EQ(short_input.open(input).error().text(), tampered) << size;
    }
    EXPECT_EQ(short_input.counter(), 0u);
}

TEST(Sealing, CounterAtTheLastButOneSealsOnceThenIsExhausted) {
    Sealer sealer(test_key(), last_counter - 1);
    ASSERT_TRUE(sealer.seal(bytes_of("último")).ok());
    EXPECT_EQ(sealer.counter(), last_counter);
    // Refusing is the only option left: going on from 0 would repeat nonces under the same key.
    auto refused = sealer.seal(bytes_of("otro"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), "nonce exhausted");
    EXPECT_EQ(sealer.counter(), last_counter);
}

TEST(Sealing, OpenerNeverWrapsPastTheLastCounter) {
    Opener opener(test_key(), last_counter - 1);
    // reference_seal() stands in for a Sealer, which would refuse the last counter. This first
    // message moves the opener to last_counter, where even a valid message must be turned down.
    ASSERT_TRUE(opener.open(reference_seal(test_key(), last_counter - 1, bytes_of("x"))).ok());
    // Correctly sealed under the last nonce, which no sealer uses: wrapping to
    // 0 would make the session's first message acceptable again.
    auto refused = opener.open(reference_seal(test_key(), last_counter, bytes_of("y")));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), tampered);
    EXPECT_EQ(opener.counter(), last_counter);
}

TEST(Sealing, InPlaceSealKeepsWhatLiesBeforeTheOffsetAndOpensInPlace) {
    struct Case {
        std::string_view prefix;
        std::string_view text;
    };
    // Covers offset 0, a prefix with text, and a prefix with nothing after it, where only the tag
    // is appended: 4 + 16 = 20 bytes.
    for (const Case c : {Case{"", "hola"}, Case{"LEN!", "un marco de vídeo"}, Case{"LEN!", ""}}) {
        SCOPED_TRACE(std::string(c.prefix) + "|" + std::string(c.text));
        Sealer sealer(test_key(), 5);
        std::vector<std::uint8_t> buffer = bytes_of(std::string(c.prefix) + std::string(c.text));
        ASSERT_TRUE(sealer.seal_in_place(buffer, c.prefix.size()).ok());
        EXPECT_EQ(sealer.counter(), 6u);

        std::vector<std::uint8_t> expected = bytes_of(c.prefix);
        // Computed from the text alone: the prefix is neither encrypted nor covered by the tag.
        const auto reference = reference_seal(test_key(), 5, bytes_of(c.text));
        expected.insert(expected.end(), reference.begin(), reference.end());
        EXPECT_EQ(buffer, expected);

        Opener opener(test_key(), 5);
        // The opener takes just the sealed part, so the prefix has to be cut off first.
        std::vector<std::uint8_t> body(buffer.begin() + static_cast<std::ptrdiff_t>(c.prefix.size()),
                                       buffer.end());
        ASSERT_TRUE(opener.open_in_place(body).ok());
        // Opening shrinks the buffer by the tag, down to the plain text.
        EXPECT_EQ(body, bytes_of(c.text));
        EXPECT_EQ(opener.counter(), 6u);
    }
}

TEST(Sealing, InPlaceOpenOfAlteredOrShortInputFailsAndKeepsTheCounter) {
    Sealer sealer(test_key());
    auto sealed = sealer.seal(bytes_of("primero"));
    ASSERT_TRUE(sealed.ok());
    auto flipped = *sealed;
    flipped.back() ^= 0x80;
    Opener opener(test_key());
    // Each input is a copy, as opening works on the buffer itself; `sealed` must remain intact for
    // the final open.
    for (std::vector<std::uint8_t> input :
         {flipped, std::vector<std::uint8_t>(15), std::vector<std::uint8_t>{}}) {
        auto opened = opener.open_in_place(input);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().text(), tampered);
        EXPECT_EQ(opener.counter(), 0u);
    }
    // The same opener still accepts the genuine message, after three refusals.
    ASSERT_TRUE(opener.open_in_place(*sealed).ok());
    EXPECT_EQ(*sealed, bytes_of("primero"));
}

TEST(Sealing, MovedSealerKeepsItsCounter) {
    Sealer sealer(test_key());
    ASSERT_TRUE(sealer.seal(bytes_of("a")).ok());
    Sealer taken = std::move(sealer);
    auto sealed = taken.seal(bytes_of("b"));
    ASSERT_TRUE(sealed.ok());
    // The second message must use counter 1. Starting over at 0 after the move would encrypt two
    // messages with the same key and nonce, which reveals the XOR of their texts.
    EXPECT_EQ(*sealed, reference_seal(test_key(), 1, bytes_of("b")));
}

}  // namespace
}  // namespace ov::proto
