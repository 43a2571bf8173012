/*
 * Keeps keychain items in a hash table keyed by service and account, behind the interface the
 * program's own keychain has. The public fields are the test's way in: it can fill or inspect the
 * table, lock the keychain, and read how many calls were made.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QString>

#include "services/keychain/keychain.hpp"

namespace ov::testing {

// Keychain items in memory, with a count of every call; it can play a
// keychain that is locked.
class MemoryKeychain final : public services::Keychain {
public:
    services::KeychainRead<QByteArray> read(const QString& service, const QString& account) override {
        ++calls;
        // Checked after the count and before the lookup: a refused call still counts, and a locked
        // keychain is never mistaken for one without the item.
        if (unavailable) return services::KeychainRead<QByteArray>::unavailable(QStringLiteral("locked"));
        const auto found = items.constFind({service, account});
        if (found == items.cend()) return services::KeychainRead<QByteArray>::noItem();
        return services::KeychainRead<QByteArray>::found(*found);
    }
    services::KeychainWrite write(const QString& service, const QString& account,
                                  const QByteArray& bytes) override {
        ++calls;
        if (unavailable) return services::KeychainWrite::failed(QStringLiteral("locked"));
        items.insert({service, account}, bytes);
        return services::KeychainWrite::done();
    }
    services::KeychainWrite remove(const QString& service, const QString& account) override {
        ++calls;
        if (unavailable) return services::KeychainWrite::failed(QStringLiteral("locked"));
        // Removing an item that is not there also reports done.
        items.remove({service, account});
        return services::KeychainWrite::done();
    }

    QHash<QPair<QString, QString>, QByteArray> items;
    bool unavailable = false;
    int calls = 0;
};

}  // namespace ov::testing
