/*
 * Reads a device's X25519 secret from the keychain, or makes and stores one. The stored item is
 * the secret alone; the public key is recomputed from it on load. An unreadable keychain is passed
 * on as unavailable, while a missing or unusable secret leads to a new pair.
 */
#include "services/keychain/encryption_identity.hpp"

#include <sodium.h>

#include <QByteArray>

#include <algorithm>
#include <optional>
#include <utility>

namespace ov::services {
namespace {

void wipe(QByteArray& bytes) {
    if (!bytes.isEmpty()) sodium_memzero(bytes.data(), std::size_t(bytes.size()));
}

std::optional<EncryptionKeyPair> pairFromSecret(const QByteArray& secret) {
    EncryptionKeyPair pair;
    // The length is checked before the copy, which would otherwise run past the 32-byte array or
    // leave it partly zero.
    if (std::size_t(secret.size()) != pair.secret.size()) return std::nullopt;
    std::copy(secret.begin(), secret.end(), pair.secret.begin());
    if (crypto_scalarmult_base(pair.publicKey.data(), pair.secret.data()) != 0) return std::nullopt;
    return pair;
}

EncryptionKeyPair newPair() {
    EncryptionKeyPair pair;
    do {
        randombytes_buf(pair.secret.data(), pair.secret.size());
    } while (crypto_scalarmult_base(pair.publicKey.data(), pair.secret.data()) != 0);
    return pair;
}

}  // namespace

EncryptionKeyPair::~EncryptionKeyPair() {
    sodium_memzero(secret.data(), secret.size());
}

const QString EncryptionIdentity::service = QStringLiteral("com.orvane.e2e");

EncryptionIdentity::EncryptionIdentity(std::shared_ptr<Keychain> keychain)
    : store_(service, std::move(keychain)) {
    // sodium_init returns 1 when the library is already initialised, so a second instance passes
    // and only a negative value is fatal.
    if (sodium_init() < 0) qFatal("libsodium cannot be initialised");
}

KeychainRead<EncryptionKeyPair> EncryptionIdentity::load(const QString& deviceID) const {
    KeychainRead<QByteArray> stored = store_.data(deviceID);
    if (stored.isUnavailable()) return KeychainRead<EncryptionKeyPair>::unavailable(stored.reason());
    if (stored.isFound()) {
        QByteArray secret = std::move(stored).value();
        std::optional<EncryptionKeyPair> pair = pairFromSecret(secret);
        wipe(secret);
        // A stored secret of, say, 31 bytes gives no pair and falls through, to be treated like a
        // missing one.
        if (pair) return KeychainRead<EncryptionKeyPair>::found(*pair);
    }

    EncryptionKeyPair pair = newPair();
    QByteArray secret(reinterpret_cast<const char*>(pair.secret.data()), qsizetype(pair.secret.size()));
    // A pair that cannot be stored still serves this run; the next load makes another.
    store_.set(secret, deviceID);
    wipe(secret);
    return KeychainRead<EncryptionKeyPair>::found(pair);
}

}  // namespace ov::services
