/*
 * Fills printf-like placeholders from a list of typed arguments. formatText() copies plain text
 * through and has parsePlaceholder() read what follows each percent sign; the argument then goes
 * to asText() or formatNumber(), and pad() brings numbers to their width. Arguments are used up in
 * order, and only by placeholders that were understood. The output is never scanned again, so a
 * percent sign inside an argument stays plain text.
 */
#include "kit/l10n/text_format.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace ov::kit {

namespace {

struct Placeholder {
    bool zeroPad = false;
    int width = 0;
    std::optional<int> precision;
    QChar conversion;  // '@', 'd' or 'f'
    qsizetype length;  // characters from the '%' to the conversion, both included
};

// Reads the placeholder that starts at format[at] == '%'; nothing for one we do not understand.
std::optional<Placeholder> parsePlaceholder(QStringView format, qsizetype at) {
    Placeholder p;
    qsizetype i = at + 1;
    const auto digits = [&](int& value) {
        bool any = false;
        // isDigit() also accepts the digits of other scripts, for which subtracting '0' would give
        // nonsense.
        while (i < format.size() && format[i].isDigit() && format[i].unicode() < 128) {
            // The cap keeps the multiplication from overflowing and bounds the padding: "%99999d"
            // gets width 1000.
            value = std::min(value * 10 + (format[i].unicode() - '0'), 1000);
            ++i;
            any = true;
        }
        return any;
    };
    if (i < format.size() && format[i] == u'0') {
        p.zeroPad = true;
        ++i;
    }
    digits(p.width);
    if (i < format.size() && format[i] == u'.') {
        ++i;
        // A point without digits means precision 0, as in printf; no point at all leaves it unset.
        int precision = 0;
        digits(precision);
        p.precision = std::min(precision, 17);
    }
    int longs = 0;
    // A third 'l' is left for the conversion check, which refuses it.
    while (i < format.size() && format[i] == u'l' && longs < 2) {
        ++i;
        ++longs;
    }
    // The text ended before a conversion, as in "100%".
    if (i >= format.size()) return std::nullopt;
    const QChar c = format[i];
    if (c == u'@' && longs == 0) {
        p.conversion = u'@';
    } else if (c == u'd' || c == u'i') {
        p.conversion = u'd';
    } else if (c == u'f' && longs == 0) {
        p.conversion = u'f';
    } else {
        return std::nullopt;
    }
    p.length = i - at + 1;
    return p;
}

QString wholeNumber(std::int64_t value) {
    // The magnitude as unsigned, so that the smallest value has one too.
    const std::uint64_t magnitude =
        value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    return QString::number(magnitude);
}

std::int64_t toWhole(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// The width counts the sign, and zeros go between sign and digits while spaces go before both: -42
// gives "-0042" for "%05d" and "  -42" for "%5d".
QString pad(QString sign, QString body, const Placeholder& p) {
    const qsizetype missing = p.width - sign.size() - body.size();
    if (missing <= 0) return sign + body;
    if (p.zeroPad) return sign + QString(missing, u'0') + body;
    return QString(missing, u' ') + sign + body;
}

// The argument must hold a number; formatText() sends texts to asText() instead, since std::get
// would throw on one.
QString formatNumber(const FormatArgument& argument, const Placeholder& p, const QLocale& locale) {
    if (p.conversion == u'd') {
        const std::int64_t value = std::holds_alternative<double>(argument)
                                       ? toWhole(std::get<double>(argument))
                                       : std::get<std::int64_t>(argument);
        return pad(value < 0 ? QStringLiteral("-") : QString(), wholeNumber(value), p);
    }
    const double value = std::holds_alternative<double>(argument)
                             ? std::get<double>(argument)
                             : static_cast<double>(std::get<std::int64_t>(argument));
    // Digits and rounding as printf gives them; only the decimal separator follows the locale.
    std::array<char, 400> digits{};
    // The buffer cannot run out: the largest double has 309 digits before the point, and the
    // precision is at most 17. The sign is left to pad(), hence the absolute value.
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), std::fabs(value),
                                       std::chars_format::fixed, p.precision.value_or(6));
    QString body = QString::fromLatin1(digits.data(), written.ptr - digits.data());
    body.replace(u'.', locale.decimalPoint());
    // A negative number that rounds to zero keeps its sign, as printf writes it.
    return pad(std::signbit(value) && !std::isnan(value) ? QStringLiteral("-") : QString(), body, p);
}

// Width and precision play no part here. A fraction gets the fewest digits that read back as the
// same value, so 2.5 shows as "2,5" in Spanish.
QString asText(const FormatArgument& argument, const QLocale& locale) {
    if (const auto* text = std::get_if<QString>(&argument)) return *text;
    if (const auto* whole = std::get_if<std::int64_t>(&argument)) return locale.toString(*whole);
    return locale.toString(std::get<double>(argument), 'g', QLocale::FloatingPointShortest);
}

}  // namespace

QString formatText(QStringView format, std::span<const FormatArgument> arguments, const QLocale& baseLocale) {
    // A copy, so that turning off digit grouping leaves the caller's locale as it was.
    QLocale locale = baseLocale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString out;
    out.reserve(format.size());
    std::size_t next = 0;
    qsizetype i = 0;
    while (i < format.size()) {
        const qsizetype percent = format.indexOf(u'%', i);
        if (percent < 0) {
            out += format.mid(i);
            break;
        }
        out += format.mid(i, percent - i);
        // Must come before parsing, which would not understand the second percent sign.
        if (percent + 1 < format.size() && format[percent + 1] == u'%') {
            out += u'%';
            i = percent + 2;
            continue;
        }
        const auto placeholder = parsePlaceholder(format, percent);
        // An unknown placeholder gives up only its percent sign and takes no argument: in "%q%d"
        // the scan resumes at 'q' and "%d" still gets the first one. A known placeholder with no
        // argument left is copied whole.
        if (!placeholder || next >= arguments.size()) {
            // Not ours, or no argument left for it: written as it stands.
            const qsizetype length = placeholder ? placeholder->length : 1;
            out += format.mid(percent, length);
            i = percent + length;
            continue;
        }
        const FormatArgument& argument = arguments[next++];
        if (placeholder->conversion == u'@' || std::holds_alternative<QString>(argument)) {
            out += asText(argument, locale);
        } else {
            out += formatNumber(argument, *placeholder, locale);
        }
        i = percent + placeholder->length;
    }
    return out;
}

}  // namespace ov::kit
