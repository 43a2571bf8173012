/*
 * Gives each kind of error its localised user text, with the Spanish message as lookup key. The
 * visitor compiles only while every ApiError alternative has a userText().
 */
#include "services/web/api_error.hpp"

#include "kit/l10n/localisation.hpp"

namespace ov::services {

using kit::L;

QString Failure::userText() const {
    return L(message);
}

QString DecodeError::userText() const {
    return L(QStringLiteral("No se han podido leer los datos porque no tienen el formato correcto."));
}

QString TransportError::userText() const {
    return L(message);
}

QString userText(const ApiError& error) {
    return std::visit([](const auto& alternative) { return alternative.userText(); }, error);
}

}  // namespace ov::services
