#pragma once

// The theme's one door to the application's localisation. Everything in the
// theme that shows or formats a text for a person reaches `L` and the
// application locale through this header only.

#include <QLocale>
#include <QString>

namespace ov::app::l10n {

// The localised text for a Spanish key, or the key itself when there is no
// entry for it.
QString L(const QString& key);

// United States English when the application runs in English, Spanish of
// Spain otherwise.
QLocale appLocale();

}  // namespace ov::app::l10n
