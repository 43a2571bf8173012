#include "services/web/base64url.hpp"

namespace ov::services {
namespace {

bool isBase64Symbol(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Standard base64 with its padding: groups of four symbols, at most two "="
// and only at the very end.
bool isStrictBase64(const QByteArray& text) {
    if (text.size() % 4 != 0) return false;
    const auto symbols = text.size() - (text.endsWith("==") ? 2 : text.endsWith('=') ? 1 : 0);
    for (qsizetype i = 0; i < symbols; ++i) {
        if (!isBase64Symbol(text[i])) return false;
    }
    return true;
}

}  // namespace

QString base64URL(const QByteArray& bytes) {
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<QByteArray> fromBase64URL(const QString& text) {
    QString standard = text;
    standard.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    standard.append(QString((4 - standard.size() % 4) % 4, QLatin1Char('=')));
    // A symbol outside Latin-1 becomes "?", which the check below refuses.
    const QByteArray ascii = standard.toLatin1();
    if (!isStrictBase64(ascii)) return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return std::move(decoded.decoded);
}

}  // namespace ov::services
