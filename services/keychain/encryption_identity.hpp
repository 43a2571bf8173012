#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

#include "services/keychain/keychain_store.hpp"

namespace ov::services {

// The host's end-to-end X25519 key pair (RFC 7748): the raw 32-byte private
// key and the public key computed from it. The secret is wiped when the
// pair is dropped.
struct EncryptionKeyPair {
    std::array<std::uint8_t, 32> secret{};
    std::array<std::uint8_t, 32> publicKey{};

    EncryptionKeyPair() = default;
    EncryptionKeyPair(const EncryptionKeyPair&) = default;
    EncryptionKeyPair& operator=(const EncryptionKeyPair&) = default;
    ~EncryptionKeyPair();
};

// Loads the end-to-end key pair of a device from the keychain service
// "com.orvane.e2e" (account: the device ID), making and storing a new one
// when none is stored or the stored bytes are not a 32-byte key.
class EncryptionIdentity {
public:
    static const QString service;

    explicit EncryptionIdentity(std::shared_ptr<Keychain> keychain);

    // The stored pair, else a new one; unavailable (never "no item") when the
    // keychain cannot be read, so that a locked keychain does not cost the
    // device its key. A new pair that cannot be stored is returned all the
    // same.
    KeychainRead<EncryptionKeyPair> load(const QString& deviceID) const;

private:
    KeychainStore store_;
};

}  // namespace ov::services
