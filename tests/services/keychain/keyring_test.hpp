/*
 * Gives the keychain tests their common ground: a fixture with a running, unlocked keyring and a
 * keychain that talks to it, and a wrapper that shows how often code under test writes.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "services/keychain/secret_service_keychain.hpp"
#include "tests/services/keychain/private_keyring.hpp"

namespace ov::services {

// Each test gets a fresh, unlocked keyring of its own.
class KeyringTest : public ::testing::Test {
protected:
    void SetUp() override { keyring.startUnlocked(); }

    // Comes before `keychain` so that the private bus is set up first; members are destroyed in
    // reverse, so the keyring outlives the fixture's hold on the keychain.
    ov::testing::PrivateKeyring keyring;
    std::shared_ptr<Keychain> keychain = std::make_shared<SecretServiceKeychain>();
};

// Passes every call on and counts the writes.
class CountingKeychain final : public Keychain {
public:
    explicit CountingKeychain(std::shared_ptr<Keychain> inner) : inner_(std::move(inner)) {}

    KeychainRead<QByteArray> read(const QString& service, const QString& account) override {
        return inner_->read(service, account);
    }
    KeychainWrite write(const QString& service, const QString& account, const QByteArray& bytes) override {
        // Counted before the call is passed on, so a write that the inner keychain refuses counts
        // as well. Removals are not counted.
        ++writes;
        return inner_->write(service, account, bytes);
    }
    KeychainWrite remove(const QString& service, const QString& account) override {
        return inner_->remove(service, account);
    }

    int writes = 0;

private:
    std::shared_ptr<Keychain> inner_;
};

}  // namespace ov::services
