/*
 * Checks that a device's encryption key pair is made once, kept in the keychain and derived again
 * from the stored secret. The fixture gives EncryptionIdentity a counting wrapper around the real
 * keychain, while a plain KeychainStore on the same service looks at or plants the stored bytes
 * behind its back. The write count then tells a load that stored a new key from one that only
 * read.
 */
#include "services/keychain/encryption_identity.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include "tests/services/keychain/keyring_test.hpp"

namespace ov::services {
namespace {

QByteArray bytes(const std::array<std::uint8_t, 32>& key) {
    return QByteArray(reinterpret_cast<const char*>(key.data()), qsizetype(key.size()));
}

// Derives the public key with libsodium directly, as a second opinion on the pair under test. The
// secret must hold at least 32 bytes, because crypto_scalarmult_base takes a bare pointer and
// reads that many.
QByteArray publicKeyOf(const QByteArray& secret) {
    std::array<std::uint8_t, 32> publicKey{};
    EXPECT_EQ(
        crypto_scalarmult_base(publicKey.data(), reinterpret_cast<const std::uint8_t*>(secret.constData())),
        0);
    return bytes(publicKey);
}

class EncryptionIdentityTest : public KeyringTest {
protected:
    // The wrapper is built from the base fixture's keychain and has to be declared before
    // `identity`, which is initialised from it. `keys` takes the unwrapped keychain, so the tests'
    // own writes are not counted.
    std::shared_ptr<CountingKeychain> counting = std::make_shared<CountingKeychain>(keychain);
    EncryptionIdentity identity{counting};
    KeychainStore keys{QStringLiteral("com.orvane.e2e"), keychain};
};

TEST_F(EncryptionIdentityTest, TheFirstLoadMakesAndStoresAPairThatLaterLoadsReturn) {
    const KeychainRead<EncryptionKeyPair> first = identity.load(QStringLiteral("device-1"));
    ASSERT_TRUE(first.isFound());
    EXPECT_EQ(counting->writes, 1);
    EXPECT_EQ(keys.data(QStringLiteral("device-1")).value(), bytes(first.value().secret));
    EXPECT_EQ(bytes(first.value().publicKey), publicKeyOf(bytes(first.value().secret)));

    const KeychainRead<EncryptionKeyPair> second = identity.load(QStringLiteral("device-1"));
    ASSERT_TRUE(second.isFound());
    // Still one write: the second load took the stored secret and worked out the public key again
    // without saving anything.
    EXPECT_EQ(counting->writes, 1);
    EXPECT_EQ(second.value().secret, first.value().secret);
    EXPECT_EQ(second.value().publicKey, first.value().publicKey);
}

TEST_F(EncryptionIdentityTest, TwoDevicesGetTwoPairs) {
    const auto one = identity.load(QStringLiteral("device-1"));
    const auto two = identity.load(QStringLiteral("device-2"));
    ASSERT_TRUE(one.isFound() && two.isFound());
    EXPECT_NE(one.value().secret, two.value().secret);
    EXPECT_NE(one.value().publicKey, two.value().publicKey);
}

TEST_F(EncryptionIdentityTest, AStoredKeyGivesItsRfc7748PublicKey) {
    // RFC 7748, section 6.1: Alice's key pair.
    const QByteArray secret =
        QByteArray::fromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    ASSERT_TRUE(keys.set(secret, QStringLiteral("device-1")).ok());

    const auto pair = identity.load(QStringLiteral("device-1"));
    ASSERT_TRUE(pair.isFound());
    EXPECT_EQ(bytes(pair.value().secret), secret);
    EXPECT_EQ(bytes(pair.value().publicKey).toHex(),
              "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    // The key planted above went through `keys`, past the counter, so zero means that load itself
    // wrote nothing.
    EXPECT_EQ(counting->writes, 0);
}

TEST_F(EncryptionIdentityTest, AStoredKeyOfTheWrongLengthIsReplaced) {
    // A valid secret has 32 bytes; these are none at all, one too few and one too many.
    for (const int length : {0, 31, 33}) {
        SCOPED_TRACE(length);
        const QByteArray wrong(length, '\x42');
        ASSERT_TRUE(keys.set(wrong, QStringLiteral("device-1")).ok());

        const auto pair = identity.load(QStringLiteral("device-1"));
        ASSERT_TRUE(pair.isFound());
        const QByteArray secret = bytes(pair.value().secret);
        // Comparing the first 31 bytes catches a key that was padded or cut to fit instead of
        // replaced: 31 bytes plus one, or 33 less one, would still begin with the same 31 bytes of
        // 0x42.
        EXPECT_NE(secret.left(31), wrong.left(31));
        EXPECT_EQ(bytes(pair.value().publicKey), publicKeyOf(secret));
        EXPECT_EQ(keys.data(QStringLiteral("device-1")).value(), secret);
        // One item means the new key took the place of the wrong one and was not added beside it.
        EXPECT_EQ(keyring.itemCount(EncryptionIdentity::service, QStringLiteral("device-1")), 1);
    }
}

TEST_F(EncryptionIdentityTest, ALockedKeychainIsAnErrorAndTheStoredKeyStays) {
    const auto stored = identity.load(QStringLiteral("device-1"));
    ASSERT_TRUE(stored.isFound());
    keyring.stop();
    keyring.startLocked();
    // The first load has already written once, so the count is compared with this value and not
    // with zero.
    const int writesBefore = counting->writes;

    EXPECT_TRUE(identity.load(QStringLiteral("device-1")).isUnavailable());
    EXPECT_EQ(counting->writes, writesBefore);

    // Starting again with the password opens the same files, which shows that the failed load did
    // not replace the secret.
    keyring.stop();
    keyring.startUnlocked();
    const auto again = identity.load(QStringLiteral("device-1"));
    ASSERT_TRUE(again.isFound());
    EXPECT_EQ(again.value().secret, stored.value().secret);
}

}  // namespace
}  // namespace ov::services
