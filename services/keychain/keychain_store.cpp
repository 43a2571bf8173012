#include "services/keychain/keychain_store.hpp"

#include <QStringDecoder>

#include <utility>

namespace ov::services {
namespace {

std::optional<QString> strictUtf8(const QByteArray& bytes) {
    // Stateless: a sequence cut off at the end is an error too; a leading
    // byte-order mark is kept as the character it is.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

}  // namespace

KeychainStore::KeychainStore(QString service, std::shared_ptr<Keychain> keychain)
    : service_(std::move(service)), keychain_(std::move(keychain)) {}

KeychainRead<QByteArray> KeychainStore::data(const QString& account) const {
    return keychain_->read(service_, account);
}

KeychainWrite KeychainStore::set(const QByteArray& bytes, const QString& account) const {
    return keychain_->write(service_, account, bytes);
}

KeychainWrite KeychainStore::remove(const QString& account) const {
    return keychain_->remove(service_, account);
}

KeychainRead<QString> KeychainStore::string(const QString& account) const {
    return data(account).convert(strictUtf8);
}

KeychainWrite KeychainStore::set(const QString& text, const QString& account) const {
    return set(text.toUtf8(), account);
}

}  // namespace ov::services
