#pragma once

#include <QByteArray>
#include <QString>

#include <concepts>
#include <memory>
#include <optional>

#include "services/keychain/keychain.hpp"

namespace ov::services {

// A record that is kept in the keychain as JSON text.
template <class R>
concept JsonRecord = requires(const R& record, const QByteArray& json) {
    { R::fromJson(json) } -> std::same_as<std::optional<R>>;
    { record.toJson() } -> std::same_as<std::optional<QByteArray>>;
};

// The items of one keychain service, read, written and deleted by account.
// A write replaces the item (delete, then add); reads tell "no such item"
// from an unavailable keychain, and content that does not read as the asked
// type counts as no item.
class KeychainStore {
public:
    KeychainStore(QString service, std::shared_ptr<Keychain> keychain);

    const QString& service() const { return service_; }

    KeychainRead<QByteArray> data(const QString& account) const;
    KeychainWrite set(const QByteArray& bytes, const QString& account) const;
    KeychainWrite remove(const QString& account) const;

    // The item as UTF-8 text; bytes that are not valid UTF-8 count as no item.
    KeychainRead<QString> string(const QString& account) const;
    KeychainWrite set(const QString& text, const QString& account) const;

    template <JsonRecord R>
    KeychainRead<R> value(const QString& account) const {
        return data(account).convert([](const QByteArray& json) { return R::fromJson(json); });
    }

    // A record that cannot be written leaves the keychain untouched.
    template <JsonRecord R>
    KeychainWrite set(const R& record, const QString& account) const {
        const std::optional<QByteArray> json = record.toJson();
        if (!json) return KeychainWrite::failed(QStringLiteral("the record cannot be written as JSON"));
        return set(*json, account);
    }

private:
    QString service_;
    std::shared_ptr<Keychain> keychain_;
};

}  // namespace ov::services
