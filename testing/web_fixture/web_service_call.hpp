#pragma once

// What the route handlers of WebService share: the request taken apart and
// the answers they give.
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <optional>

#include "testing/web_fixture/web_service.hpp"

namespace ov::testing {

struct WebService::Call {
    const HttpRequest& request;
    // The values of the pattern's "{id}" segments, percent-decoded.
    QString id;
    // The body as a JSON object; empty when there is none or it is no object.
    QJsonObject body;
    // The bearer token of the "Authorization" header, if any.
    std::optional<QString> bearer;

    // A text member of the body; nothing when missing or not text.
    std::optional<QString> text(const char* key) const;
};

HttpResponse jsonAnswer(int status, const QJsonObject& body);
HttpResponse errorAnswer(int status, const char* code, const QString& message);
HttpResponse unauthorized();
HttpResponse notFound(const QString& what);
HttpResponse badRequest(const QString& what);
// A random text of `bytes` random bytes in hex.
QString randomHex(int bytes);
// A 32-byte key given as base64url text, or nothing.
std::optional<std::array<std::uint8_t, 32>> key32(const QString& text);

}  // namespace ov::testing
