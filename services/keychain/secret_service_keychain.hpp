#pragma once

#include "services/keychain/keychain.hpp"

namespace ov::services {

// The keychain on Linux: items of the desktop's Secret Service (GNOME
// Keyring, KWallet, KeePassXC...) reached through libsecret. Each item
// carries its service and account as the attributes "service" and
// "account" and is written into the default collection.
//
// The keychain never prompts: a locked collection, a missing default
// collection or a Secret Service that does not answer is reported as
// unavailable, and an item is reported missing only when the search found
// none while the default collection stood open.
//
// Every call is synchronous and opens its own connection to the service,
// so a restarted keyring daemon is found again; calls may come from any
// thread.
class SecretServiceKeychain final : public Keychain {
public:
    KeychainRead<QByteArray> read(const QString& service, const QString& account) override;
    KeychainWrite write(const QString& service, const QString& account, const QByteArray& bytes) override;
    KeychainWrite remove(const QString& service, const QString& account) override;
};

}  // namespace ov::services
