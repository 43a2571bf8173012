/*
 * Checks formatText, which fills printf-like placeholders and %@ from a list of arguments with a
 * given QLocale. One test compares fixed texts in Spanish and English, another compares numbers
 * with what snprintf writes, and the last covers toFormatArgument, which turns plain values into
 * arguments. The locale is passed in, so the results do not depend on the environment.
 */
#include "kit/l10n/text_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "tests/kit/support/qstring_printer.hpp"

namespace ov::kit {
namespace {

// One format with its arguments and the text expected under each locale. The format itself is not
// translated here, so both texts keep its words and differ only in the decimal sign.
struct Case {
    const char* format;
    std::vector<FormatArgument> arguments;
    const char* spanish;
    const char* english;
};

TEST(FormatText, PlaceholdersInBothLanguages) {
    const QLocale es(QStringLiteral("es_ES"));
    const QLocale en(QStringLiteral("en_US"));
    // Ties go to the even digit: 1234567.25 is exact in binary, so one decimal gives .2, not .3.
    // The width in %03d is a minimum that counts the sign, hence -05 for -5 and an uncut 1234. The
    // smallest 64-bit number is included because its positive counterpart does not fit the type.
    const Case cases[] = {
        {"%.1f Mbps", {2.5}, "2,5 Mbps", "2.5 Mbps"},
        {"%.0f ms", {12.6}, "13 ms", "13 ms"},
        {"%.1f", {1234567.25}, "1234567,2", "1234567.2"},  // never grouped
        {"%f", {0.5}, "0,500000", "0.500000"},
        {"%.1f", {-0.04}, "-0,0", "-0.0"},
        {"%d de %d archivos", {std::int64_t{3}, std::int64_t{12}}, "3 de 12 archivos", "3 de 12 archivos"},
        {"%lld×%lld · %lld fps",
         {std::int64_t{1920}, std::int64_t{1080}, std::int64_t{60}},
         "1920×1080 · 60 fps",
         "1920×1080 · 60 fps"},
        {"%d", {std::int64_t{123456}}, "123456", "123456"},
        {"Factura 2026-%03d.pdf", {std::int64_t{7}}, "Factura 2026-007.pdf", "Factura 2026-007.pdf"},
        {"%03d", {std::int64_t{-5}}, "-05", "-05"},
        {"%03d", {std::int64_t{1234}}, "1234", "1234"},
        {"%lld", {std::numeric_limits<std::int64_t>::min()}, "-9223372036854775808", "-9223372036854775808"},
        {"%@ te ha enviado «%@»",
         {QStringLiteral("Ana"), QStringLiteral("a.pdf")},
         "Ana te ha enviado «a.pdf»",
         "Ana te ha enviado «a.pdf»"},
        {"%@", {2.5}, "2,5", "2.5"},
        {"%d", {2.9}, "2", "2"},  // a fraction for a whole number is cut
        {"%d%%", {std::int64_t{40}}, "40%", "40%"},
        {"%@: %@",
         {QStringLiteral("%d")},
         "%d: %@",
         "%d: %@"},                                   // no argument left: kept; arguments are not formats
        {"%q %", {std::int64_t{1}}, "%q %", "%q %"},  // not understood: kept
        {"%.1f", {std::numeric_limits<double>::quiet_NaN()}, "nan", "nan"},
        {"%.1f", {0.25}, "0,2", "0.2"},  // the binary value decides, as in printf
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatText(QString::fromUtf8(c.format), c.arguments, es), QString::fromUtf8(c.spanish))
            << c.format;
        EXPECT_EQ(formatText(QString::fromUtf8(c.format), c.arguments, en), QString::fromUtf8(c.english))
            << c.format;
    }
}

TEST(FormatText, NumbersMatchPrintfInEnglish) {
    const QLocale en(QStringLiteral("en_US"));
    const char* formats[] = {"%.0f", "%.1f", "%f", "%d", "%03d", "%lld"};
    // Several values sit on or beside a rounding boundary: 2.5 is an exact tie and gives 2 with
    // %.0f, while 0.15 is stored slightly below its decimal value and gives 0.1 with %.1f.
    const double values[] = {0, 0.05, 0.15, 0.5, 1.5, 2.5, 2.675, -1.25, 99.95, 1e15 + 0.5, -7, 123456789};
    for (const char* format : formats) {
        const bool whole = std::string_view(format).back() == 'd';
        for (const double value : values) {
            // Ample room: the longest result, 1e15 + 0.5 with %f, has 23 characters.
            char expected[128];
            if (whole) {
                // Our %d takes 64-bit numbers, as %lld does.
                std::string wide(format);
                // The length goes in before the final d, so %03d becomes %03lld. Without it
                // snprintf would read an int where a long long is passed, which is undefined
                // behaviour.
                if (!wide.ends_with("lld")) wide.insert(wide.size() - 1, "ll");
                std::snprintf(expected, sizeof expected, wide.c_str(), static_cast<long long>(value));
            } else {
                std::snprintf(expected, sizeof expected, format, value);
            }
            // Whole formats get the value cut towards zero, just as the snprintf call above does,
            // so -1.25 is -1 on both sides.
            const FormatArgument argument = whole ? FormatArgument(static_cast<std::int64_t>(value)) : value;
            EXPECT_EQ(formatText(QString::fromLatin1(format), {&argument, 1}, en),
                      QString::fromLatin1(expected))
                << format << " " << value;
        }
    }
}

TEST(FormatText, ArgumentsConvertFromPlainValues) {
    EXPECT_EQ(toFormatArgument(7u), FormatArgument(std::int64_t{7}));
    // 2.5 is exact in both float and double, so widening leaves the two equal.
    EXPECT_EQ(toFormatArgument(2.5f), FormatArgument(2.5));
    EXPECT_EQ(toFormatArgument("Mañana"), FormatArgument(QStringLiteral("Mañana")));
    EXPECT_EQ(toFormatArgument(QStringLiteral("x")), FormatArgument(QStringLiteral("x")));
}

}  // namespace
}  // namespace ov::kit
