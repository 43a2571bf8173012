#pragma once

#include "services/keychain/keychain.hpp"

namespace ov::app {

// The keychain of demo mode: it holds nothing and stores nothing, so that no
// demo path can read, replace or delete a real item.
class UnavailableKeychain final : public services::Keychain {
public:
    services::KeychainRead<QByteArray> read(const QString&, const QString&) override {
        return services::KeychainRead<QByteArray>::unavailable(reason());
    }
    services::KeychainWrite write(const QString&, const QString&, const QByteArray&) override {
        return services::KeychainWrite::failed(reason());
    }
    services::KeychainWrite remove(const QString&, const QString&) override {
        return services::KeychainWrite::failed(reason());
    }

private:
    static QString reason() { return QStringLiteral("demo mode uses no keychain"); }
};

}  // namespace ov::app
