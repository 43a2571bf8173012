#pragma once

#include <QByteArray>
#include <QString>

#include "services/keychain/keychain_result.hpp"

namespace ov::services {

// The platform's store of secret items, each named by a service and an
// account. The stores of this folder reach it only through this interface,
// so tests and demo paths can put another one behind them.
class Keychain {
public:
    virtual ~Keychain() = default;

    virtual KeychainRead<QByteArray> read(const QString& service, const QString& account) = 0;
    // Replaces whatever item the service and account name with one holding `bytes`.
    virtual KeychainWrite write(const QString& service, const QString& account, const QByteArray& bytes) = 0;
    // Deletes the item, if there is one; a missing item is no failure.
    virtual KeychainWrite remove(const QString& service, const QString& account) = 0;
};

}  // namespace ov::services
