#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

namespace ov::app {

// How long ago an ISO 8601 internet timestamp ("2026-03-01T09:15:00.250Z",
// with or without a fraction of a second, Z or an offset such as +01:00) was,
// in words of the application locale: "hace 5 minutos", "5 minutes ago".
// None for a missing timestamp or one that cannot be read. A time in the
// future (a clock running ahead) reads as now.
std::optional<QString> relativeTime(const std::optional<QString>& timestamp);

// How the amount is written: always counted ("hace 1 día"), or named where
// the language has a name for it ("ayer", "anteayer", "la semana pasada",
// "el mes pasado", "el año pasado"; "yesterday", "last week").
enum class RelativeStyle { counted, named };

// The same, relative to `now` and written for `locale`.
std::optional<QString> relativeTime(const std::optional<QString>& timestamp, const QDateTime& now,
                                    const QLocale& locale, RelativeStyle style = RelativeStyle::counted);

}  // namespace ov::app
