#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Base64url (RFC 4648 section 5) as the web service speaks it: written
// without padding, read leniently as to padding but strictly as to symbols.
namespace ov::services {

// The base64url text of `bytes`, without "=" padding.
QString base64URL(const QByteArray& bytes);

// The bytes of base64url text: "-" and "_" stand for "+" and "/", missing
// "=" padding is supplied, and then the text must be strict standard base64
// (no white space, no other symbol). Nothing when it is not.
std::optional<QByteArray> fromBase64URL(const QString& text);

}  // namespace ov::services
