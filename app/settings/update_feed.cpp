/*
 * Turns a downloaded feed document into an offer or an error text for the user. readSignedFeed
 * checks the size, decodes both Base64 fields and verifies the signature over the decoded
 * announcement; announcementOffer then parses those same bytes. Keep that order, so that unsigned
 * fields are not interpreted.
 */
#include "app/settings/update_feed.hpp"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <sodium.h>

#include "kit/l10n/localisation.hpp"

namespace ov::app {
namespace {

using kit::L;
using Result = services::Expected<UpdateOffer, QString>;

// A character outside the Base64 alphabet fails the whole text instead of being skipped. Empty
// text decodes to empty bytes, so a missing signature passes here and is refused by the length
// check in signatureHolds.
std::optional<QByteArray> strictBase64(const QString& text) {
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return decoded.decoded;
}

bool signatureHolds(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey) {
    // sodium_init returns 1 when the library is already set up, so just a negative result means
    // failure.
    if (sodium_init() < 0) return false;
    // The verify call takes no length for the signature or the key and reads 64 and 32 bytes, so
    // shorter arrays would be read past their end.
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES) return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

Result announcementOffer(const QByteArray& announcement) {
    const QJsonDocument json = QJsonDocument::fromJson(announcement);
    const QJsonObject fields = json.object();
    const QJsonValue version = fields.value(u"version");
    const QJsonValue build = fields.value(u"build");
    const QUrl page(fields.value(u"page").toString(), QUrl::StrictMode);
    const QJsonValue notes = fields.value(u"notes");
    // Text that is not JSON yields an empty object and fails isObject. Missing notes become an
    // empty string, but notes of another type, null included, refuse the announcement.
    if (!json.isObject() || !version.isString() || !build.isString() || !page.isValid() ||
        page.scheme() != u"https" || page.host().isEmpty() || !(notes.isUndefined() || notes.isString())) {
        return QString(L(QStringLiteral("El anuncio de la versión nueva no se puede leer.")));
    }
    return UpdateOffer{.release = {.version = version.toString(), .build = build.toString()},
                       .page = page,
                       .notes = notes.toString().left(kMaxNotesChars)};
}

}  // namespace

QByteArray builtInUpdateKey() {
    return QByteArray::fromBase64(kBuiltInUpdateKey);
}

Result readSignedFeed(const QByteArray& document, const QByteArray& publicKey) {
    if (document.size() > kMaxFeedBytes) {
        return QString(L(QStringLiteral("El anuncio de actualizaciones es demasiado grande.")));
    }
    const QJsonObject envelope = QJsonDocument::fromJson(document).object();
    const auto announcement = strictBase64(envelope.value(u"announcement").toString());
    const auto signature = strictBase64(envelope.value(u"signature").toString());
    if (!announcement || !signature || !signatureHolds(*announcement, *signature, publicKey)) {
        return QString(L(QStringLiteral("El anuncio de actualizaciones no lleva una firma válida.")));
    }
    return announcementOffer(*announcement);
}

}  // namespace ov::app
