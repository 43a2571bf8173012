/*
 * Turns a timestamp into a phrase such as "hace 3 horas" in three steps: the text is parsed, the
 * time passed is reduced to one unit and a count, and the count is worded from a table for the
 * language. Text that cannot be parsed stops at the first step and gives no value, while a time at
 * or after `now` skips the second and is worded as now.
 */
#include "app/theme/relative_time.hpp"

#include "kit/l10n/localisation.hpp"

#include <QRegularExpression>
#include <QTimeZone>

#include <array>
#include <span>

namespace ov::app {
namespace {

// A full date with dashes, T, a time with colons, an optional fraction of a
// second and a zone: Z or an offset with a colon.
std::optional<QDateTime> readInternetDateTime(const QString& text) {
    // Static, so it is built once. Groups 1 to 6 are the date and time, 7 the fraction, 8 the Z, 9
    // the sign, and 10 and 11 the offset.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(?:\.([0-9]+))?(?:(Z)|([+-])([0-9]{2}):([0-9]{2}))$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    const auto number = [&match](int group) { return match.captured(group).toInt(); };

    const QDate date(number(1), number(2), number(3));
    const QString fraction = match.captured(7);
    // Pads or cuts the fraction to three digits: .5 becomes 500 ms and .1234567 becomes 123 ms.
    // Read as a plain number, .5 would be 5 ms.
    const int milliseconds = fraction.isEmpty() ? 0 : fraction.left(3).leftJustified(3, u'0').toInt();
    const QTime time(number(4), number(5), number(6), milliseconds);
    // The pattern checks only digit counts, so 30 February or hour 25 is turned down here.
    if (!date.isValid() || !time.isValid()) return std::nullopt;

    int offsetSeconds = 0;
    if (match.captured(8).isEmpty()) {
        const int hours = number(10);
        const int minutes = number(11);
        if (hours > 23 || minutes > 59) return std::nullopt;
        // An offset of -03:30 gives (3 * 60 + 30) * 60 * -1 = -12600 seconds.
        offsetSeconds = (hours * 60 + minutes) * 60 * (match.captured(9) == u"-" ? -1 : 1);
    }
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds);
}

// The order is that of Wording::units, which write() indexes with the enumerator's value.
enum class Unit { Second, Minute, Hour, Day, Week, Month, Year };

struct Amount {
    Unit unit;
    qint64 count;
};

// The largest calendar unit of which at least one whole passed between
// `past` and `now`, counted in whole units.
Amount elapsed(const QDateTime& past, const QDateTime& now) {
    // Both dates must be in one zone before their years and months are compared.
    const QDateTime from = past.toTimeZone(now.timeZone());
    int months = (now.date().year() - from.date().year()) * 12 + now.date().month() - from.date().month();
    // The difference may count a month that is not complete: 31 January to 1 March gives 2, but 31
    // March is still ahead, so 1 remains.
    if (from.addMonths(months) > now) --months;
    if (months >= 12) return {Unit::Year, months / 12};
    if (months > 0) return {Unit::Month, months};

    const qint64 seconds = from.secsTo(now);
    // Less than a calendar month is left here, so fixed lengths will do and weeks reach 4 at most.
    constexpr qint64 kMinute = 60, kHour = 60 * kMinute, kDay = 24 * kHour, kWeek = 7 * kDay;
    if (seconds >= kWeek) return {Unit::Week, seconds / kWeek};
    if (seconds >= kDay) return {Unit::Day, seconds / kDay};
    if (seconds >= kHour) return {Unit::Hour, seconds / kHour};
    if (seconds >= kMinute) return {Unit::Minute, seconds / kMinute};
    return {Unit::Second, seconds};
}

struct UnitNames {
    const char16_t* one;
    const char16_t* many;
};

// An amount the language names instead of counting.
struct Name {
    Unit unit;
    qint64 count;
    const char16_t* text;
};

// Kept outside the Wording because its span only points at them, which lets each language name a
// different number of amounts.
constexpr std::array<Name, 4> kEnglishNames{{{Unit::Day, 1, u"yesterday"},
                                             {Unit::Week, 1, u"last week"},
                                             {Unit::Month, 1, u"last month"},
                                             {Unit::Year, 1, u"last year"}}};

constexpr std::array<Name, 5> kSpanishNames{{{Unit::Day, 1, u"ayer"},
                                             {Unit::Day, 2, u"anteayer"},
                                             {Unit::Week, 1, u"la semana pasada"},
                                             {Unit::Month, 1, u"el mes pasado"},
                                             {Unit::Year, 1, u"el año pasado"}}};

struct Wording {
    const char16_t* now;
    const char16_t* ago;  // %1 is the amount with its unit
    std::array<UnitNames, 7> units;
    std::span<const Name> names;
};

constexpr Wording kEnglish{u"now",
                           u"%1 ago",
                           {{{u"second", u"seconds"},
                             {u"minute", u"minutes"},
                             {u"hour", u"hours"},
                             {u"day", u"days"},
                             {u"week", u"weeks"},
                             {u"month", u"months"},
                             {u"year", u"years"}}},
                           kEnglishNames};

constexpr Wording kSpanish{u"ahora",
                           u"hace %1",
                           {{{u"segundo", u"segundos"},
                             {u"minuto", u"minutos"},
                             {u"hora", u"horas"},
                             {u"día", u"días"},
                             {u"semana", u"semanas"},
                             {u"mes", u"meses"},
                             {u"año", u"años"}}},
                           kSpanishNames};

QString write(const Amount& amount, const QLocale& locale, RelativeStyle style) {
    const Wording& wording = locale.language() == QLocale::English ? kEnglish : kSpanish;
    // Zero covers future times and those less than a second old, and is caught before a name or
    // unit is sought.
    if (amount.count <= 0) return QString::fromUtf16(wording.now);
    if (style == RelativeStyle::named) {
        for (const Name& name : wording.names) {
            // Both must match: two weeks has no name and falls through to being counted.
            if (name.unit == amount.unit && name.count == amount.count) return QString::fromUtf16(name.text);
        }
    }
    const UnitNames& names = wording.units[static_cast<std::size_t>(amount.unit)];
    const QString unit = QString::fromUtf16(amount.count == 1 ? names.one : names.many);
    return QString::fromUtf16(wording.ago).arg(locale.toString(amount.count) + u' ' + unit);
}

}  // namespace

std::optional<QString> relativeTime(const std::optional<QString>& timestamp) {
    // Leaves the style at its default, so this form always counts.
    return relativeTime(timestamp, QDateTime::currentDateTime(), kit::appLocale());
}

std::optional<QString> relativeTime(const std::optional<QString>& timestamp, const QDateTime& now,
                                    const QLocale& locale, RelativeStyle style) {
    if (!timestamp) return std::nullopt;
    const std::optional<QDateTime> when = readInternetDateTime(*timestamp);
    if (!when) return std::nullopt;
    if (*when >= now) return write({Unit::Second, 0}, locale, style);
    return write(elapsed(*when, now), locale, style);
}

}  // namespace ov::app
