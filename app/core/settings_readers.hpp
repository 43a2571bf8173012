#pragma once

#include <QSettings>
#include <QString>

namespace ov::app {

// Typed reads of the user's settings. A missing key, or a value that is not
// of the asked type, gives `fallback`. Settings files keep every value as
// text, so the texts QSettings writes for a type count as that type: "true"
// and "false" for a bool, a decimal number for an integer.
bool readBool(const QSettings& settings, const QString& key, bool fallback);
qint64 readInteger(const QSettings& settings, const QString& key, qint64 fallback);
QString readText(const QSettings& settings, const QString& key, const QString& fallback);

}  // namespace ov::app
