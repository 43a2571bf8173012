/*
 * Builds the Failure records that the web client reports, from an HTTP error answer or from a
 * condition of its own. For an answer, the body is read into an envelope, gaps are filled from the
 * status, and known codes then get a fixed Spanish message in place of the server's.
 */
#include "services/web/failure.hpp"

#include <QJsonDocument>
#include <QJsonObject>

namespace ov::services {
namespace {

// The error body: every member may be missing or null, and a member of the
// wrong type makes the whole body count as saying nothing.
struct Envelope {
    // The first two come from the nested "error" object, the last two from the top level of the
    // body.
    std::optional<QString> errorCode;
    std::optional<QString> errorMessage;
    std::optional<QString> code;
    std::optional<QString> message;
};

// A text member, or nothing; false when the member is there but no text.
bool optionalText(const QJsonObject& object, QLatin1StringView key, std::optional<QString>& text) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) return true;
    if (!value.isString()) return false;
    text = value.toString();
    return true;
}

// Text that is not JSON gives a document that is no object, so it ends here as well. An "error"
// that is neither object nor null, such as a plain string, discards the top-level members too.
std::optional<Envelope> readEnvelope(const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    Envelope envelope;
    const QJsonValue error = object.value(QLatin1String("error"));
    if (error.isObject()) {
        const QJsonObject inner = error.toObject();
        if (!optionalText(inner, QLatin1String("code"), envelope.errorCode) ||
            !optionalText(inner, QLatin1String("message"), envelope.errorMessage)) {
            return std::nullopt;
        }
    } else if (!error.isUndefined() && !error.isNull()) {
        return std::nullopt;
    }
    if (!optionalText(object, QLatin1String("code"), envelope.code) ||
        !optionalText(object, QLatin1String("message"), envelope.message)) {
        return std::nullopt;
    }
    return envelope;
}

std::optional<QString> signInMessage(const QString& code) {
    if (code == QLatin1String("INVALID_OTP")) return QStringLiteral("El código no es correcto");
    if (code == QLatin1String("OTP_EXPIRED")) return QStringLiteral("El código ha caducado; pide otro");
    if (code == QLatin1String("TOO_MANY_ATTEMPTS")) {
        return QStringLiteral("Demasiados intentos; pide un código nuevo");
    }
    return std::nullopt;
}

}  // namespace

// Code and message are chosen separately, the nested member before the top-level one. With status
// 404, {"error":{"message":"x"},"code":"GONE"} gives code "GONE" and message "x"; an unreadable
// body with status 502 gives "HTTP_502" and "Error 502".
Failure failure(qint64 status, const QByteArray& data) {
    const Envelope envelope = readEnvelope(data).value_or(Envelope{});
    const QString number = QString::number(status);
    Failure mapped{
        .status = status,
        .code = envelope.errorCode.value_or(envelope.code.value_or(QStringLiteral("HTTP_") + number)),
        .message =
            envelope.errorMessage.value_or(envelope.message.value_or(QStringLiteral("Error ") + number)),
    };
    // This must follow the choice of code, which it looks up. The status rules below come later
    // and so win: a 429 with TOO_MANY_ATTEMPTS shows the text about too many requests.
    if (auto message = signInMessage(mapped.code)) mapped.message = *std::move(message);
    if (status == 429) {
        mapped.message = QStringLiteral("Demasiadas peticiones; espera un momento");
    } else if (status == 401 && mapped.code == QLatin1String("UNAUTHORIZED")) {
        // Needs the code as well as the status: a 401 with INVALID_OTP keeps its sign-in message,
        // and one with an empty body keeps "Error 401".
        mapped.message = QStringLiteral("Tu sesión ha caducado; vuelve a entrar");
    }
    return mapped;
}

Failure offlineFailure() {
    return {0, QStringLiteral("OFFLINE"),
            QStringLiteral("No hay conexión con Orvane. Revisa tu conexión a internet.")};
}

Failure noTokenFailure() {
    return {500, QStringLiteral("NO_TOKEN"), QStringLiteral("El servidor no devolvió un token")};
}

Failure noKeysFailure() {
    return {0, QStringLiteral("NO_KEYS"), QStringLiteral("El servidor no publica sus claves")};
}

Failure insecureAddressFailure() {
    return {0, QStringLiteral("INSECURE_ADDRESS"),
            QStringLiteral("La dirección del servidor debe empezar por https://")};
}

Failure invalidAddressFailure() {
    return {0, QStringLiteral("INVALID_ADDRESS"), QStringLiteral("La dirección del servidor no es válida")};
}

}  // namespace ov::services
