#pragma once

#include <QString>

#include <memory>

#include "services/keychain/keychain_store.hpp"

namespace ov::services {

// Tokens kept as text under the keychain service "com.orvane.web.token",
// one per account.
class TokenStore {
public:
    static const QString service;

    explicit TokenStore(std::shared_ptr<Keychain> keychain);

    KeychainRead<QString> load(const QString& account) const;
    KeychainWrite save(const QString& token, const QString& account) const;
    KeychainWrite remove(const QString& account) const;

private:
    KeychainStore store_;
};

}  // namespace ov::services
