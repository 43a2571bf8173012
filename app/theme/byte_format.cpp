/*
 * Formats a byte count by picking a unit, rounding to that unit's decimals and trimming zeros.
 * Zero and amounts below 1000 bytes are handled before any scaling, and the sign is set aside so
 * that the choice of unit sees only the magnitude.
 */
#include "app/theme/byte_format.hpp"

#include <array>
#include <cmath>
#include <cstdlib>

namespace ov::app {
namespace {

struct Scale {
    const char16_t* name;
    int decimals;
};

constexpr std::array<Scale, 6> kScales{{
    {u"KB", 0},
    {u"MB", 1},
    {u"GB", 2},
    {u"TB", 2},
    {u"PB", 2},
    {u"EB", 2},
}};

// `value` with at most `decimals` decimals, trailing zeros dropped.
QString number(double value, int decimals, const QLocale& locale) {
    QString text = locale.toString(value, 'f', decimals);
    // Whole numbers skip the trimming, which would turn "640" into "64".
    if (decimals > 0) {
        while (text.endsWith(locale.zeroDigit())) text.chop(1);
        if (text.endsWith(locale.decimalPoint())) text.chop(locale.decimalPoint().size());
    }
    return text;
}

}  // namespace

QString formatBytes(qint64 bytes, const QLocale& locale) {
    const bool english = locale.language() == QLocale::English;
    if (bytes == 0) return english ? QStringLiteral("Zero KB") : QStringLiteral("Cero KB");

    // Converting before taking the absolute value avoids overflow for the lowest qint64.
    const double magnitude = std::abs(static_cast<double>(bytes));
    const QString sign = bytes < 0 ? locale.negativeSign() : QString();
    if (magnitude < 1000) {
        const QString unit = magnitude == 1 ? QStringLiteral("byte") : QStringLiteral("bytes");
        return sign + locale.toString(static_cast<qint64>(magnitude)) + u' ' + unit;
    }

    // The smallest unit in which the rounded amount stays below 1000.
    double divisor = 1000;
    std::size_t scale = 0;
    while (scale + 1 < kScales.size()) {
        const double factor = std::pow(10.0, kScales[scale].decimals);
        // Rounding comes before the comparison: 999,500 bytes would round to 1000 KB, so the loop
        // moves on and the result is "1 MB".
        if (std::round(magnitude / divisor * factor) / factor < 1000) break;
        divisor *= 1000;
        ++scale;
    }
    return sign + number(magnitude / divisor, kScales[scale].decimals, locale) + u' ' +
           QString::fromUtf16(kScales[scale].name);
}

}  // namespace ov::app
