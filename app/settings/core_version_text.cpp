/*
 * Splits the engine's version text with a regular expression and puts its two parts into a
 * localised pattern.
 */
#include "app/settings/core_version_text.hpp"

#include <QRegularExpression>

#include "kit/l10n/localisation.hpp"

namespace ov::app {

using namespace Qt::StringLiterals;

QString localizedCoreVersion(const QString& engineText) {
    // "0.1.0 (protocolo 4)" yields "0.1.0" and "4".
    static const QRegularExpression form(uR"(^(\S+) \(protocolo (\d+)\)$)"_s);
    const QRegularExpressionMatch parts = form.match(engineText);
    if (!parts.hasMatch()) return engineText;
    return kit::L(u"%@ (protocolo %@)"_s, parts.captured(1), parts.captured(2));
}

}  // namespace ov::app
