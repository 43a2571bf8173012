/*
 * Keeps one text token per account by passing each call to a KeychainStore bound to a fixed
 * service name. Results come back unchanged, so callers can still tell a missing token from an
 * unavailable keychain.
 */
#include "services/keychain/token_store.hpp"

#include <utility>

namespace ov::services {

const QString TokenStore::service = QStringLiteral("com.orvane.web.token");

TokenStore::TokenStore(std::shared_ptr<Keychain> keychain) : store_(service, std::move(keychain)) {}

KeychainRead<QString> TokenStore::load(const QString& account) const {
    return store_.string(account);
}

KeychainWrite TokenStore::save(const QString& token, const QString& account) const {
    return store_.set(token, account);
}

KeychainWrite TokenStore::remove(const QString& account) const {
    return store_.remove(account);
}

}  // namespace ov::services
