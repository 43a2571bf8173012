#pragma once

#include <QLocale>
#include <QString>

#include <array>

#include "kit/l10n/text_format.hpp"

// The one road from a user text to what is shown. User texts are written in
// Spanish and each Spanish text is also the key of its translation; English
// is shown when the user's language preference puts English before Spanish.
namespace ov::kit {

// Which of the program's two languages fits the user's preferences best:
// "en" or "es". The preferences are LANGUAGE (a colon-separated list), then
// the first of LC_ALL, LC_MESSAGES and LANG that is set; an entry such as
// "en_GB.UTF-8" counts as "en". Spanish when no entry names either language.
QString preferredLocalization();

// The same decision over given values of those variables.
QString preferredLocalization(const QString& language, const QString& lcAll, const QString& lcMessages,
                              const QString& lang);

// Both read the environment on every call.
bool appInEnglish();
// "en_US" in English, else "es_ES".
QLocale appLocale();

// The text for `key` in the user's language; the key itself when there is no
// translation. A key with no entry of its own that joins texts with ": ", as
// an engine error joins its message and causes, is translated text by text.
QString L(const QString& key);

// L(key) with its placeholders filled from `arguments`, numbers in appLocale().
QString localizedFormat(const QString& key, std::span<const FormatArgument> arguments);

template <class... Arguments>
requires(sizeof...(Arguments) > 0) QString L(const QString& key, const Arguments&... arguments) {
    const std::array<FormatArgument, sizeof...(Arguments)> list{toFormatArgument(arguments)...};
    return localizedFormat(key, list);
}

}  // namespace ov::kit
