/*
 * Compares relativeTime() with tables of timestamps and the words expected in English and Spanish,
 * all measured from one fixed moment. Timestamps that can be read give a text, those at or after
 * that moment give "now", and malformed ones give no value. A second table covers the named style,
 * which says "yesterday" where the default style counts. The last test leaves out the clock and
 * the locale and so depends on the real time and the application's language.
 */
#include "app/theme/relative_time.hpp"

#include "kit/l10n/localisation.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace ov::app {
namespace {

using namespace Qt::StringLiterals;

// Every row in the tables is worked out from noon UTC on this day; moving it makes the expected
// texts wrong.
const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kSpanish(QLocale::Spanish, QLocale::Spain);

// One row of a table. The name also becomes the test's name, so it must be unique within its suite
// and use only letters, digits and underscores.
struct ReadCase {
    const char* name;
    QString timestamp;
    QString english;
    QString spanish;
};

// Without this, GoogleTest would print the row's raw bytes when a case fails.
void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class RelativeTimeTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RelativeTimeTest, WritesHowLongAgoInBothLanguages) {
    const ReadCase& c = GetParam();
    // Both languages read the same row, so a wrong unit or count shows up in both, and a wrong
    // wording in one.
    EXPECT_EQ(relativeTime(c.timestamp, kNow, kEnglish), c.english);
    EXPECT_EQ(relativeTime(c.timestamp, kNow, kSpanish), c.spanish);
}

// Units are counted whole and rounded down, after the offset is applied. 06:00:00.5-05:00 is
// 11:00:00.5 UTC, 59 minutes and 59.5 seconds before noon, so 59 minutes. 11:58:30 is 90 seconds
// back, so 1 minute. Months and years follow the calendar: one second short of a year is 11
// months, and 11 March 2020 is 5 years because the sixth ends a day later. 13:00:01+01:00 is one
// second ahead, hence "now".
INSTANTIATE_TEST_SUITE_P(
    Cases, RelativeTimeTest,
    ::testing::Values(
        ReadCase{"milliseconds_and_z", u"2026-03-10T11:55:00.000Z"_s, u"5 minutes ago"_s,
                 u"hace 5 minutos"_s},
        ReadCase{"no_fraction", u"2026-03-10T11:55:00Z"_s, u"5 minutes ago"_s, u"hace 5 minutos"_s},
        ReadCase{"plus_one_hour", u"2026-03-10T12:55:00+01:00"_s, u"5 minutes ago"_s, u"hace 5 minutos"_s},
        ReadCase{"minus_five_hours", u"2026-03-10T06:00:00.5-05:00"_s, u"59 minutes ago"_s,
                 u"hace 59 minutos"_s},
        ReadCase{"one_minute", u"2026-03-10T11:58:30Z"_s, u"1 minute ago"_s, u"hace 1 minuto"_s},
        ReadCase{"seconds_with_long_fraction", u"2026-03-10T11:59:30.123456Z"_s, u"29 seconds ago"_s,
                 u"hace 29 segundos"_s},
        ReadCase{"one_hour", u"2026-03-10T10:30:00Z"_s, u"1 hour ago"_s, u"hace 1 hora"_s},
        ReadCase{"one_day", u"2026-03-09T12:00:00Z"_s, u"1 day ago"_s, u"hace 1 día"_s},
        ReadCase{"three_days", u"2026-03-07T10:00:00Z"_s, u"3 days ago"_s, u"hace 3 días"_s},
        ReadCase{"two_weeks", u"2026-02-24T12:00:00Z"_s, u"2 weeks ago"_s, u"hace 2 semanas"_s},
        ReadCase{"two_months", u"2026-01-05T12:00:00Z"_s, u"2 months ago"_s, u"hace 2 meses"_s},
        ReadCase{"a_second_short_of_a_year", u"2025-03-10T12:00:01Z"_s, u"11 months ago"_s,
                 u"hace 11 meses"_s},
        ReadCase{"one_year", u"2025-03-10T12:00:00Z"_s, u"1 year ago"_s, u"hace 1 año"_s},
        ReadCase{"years_count_whole", u"2020-03-11T00:00:00Z"_s, u"5 years ago"_s, u"hace 5 años"_s},
        ReadCase{"under_a_second", u"2026-03-10T11:59:59.999Z"_s, u"now"_s, u"ahora"_s},
        ReadCase{"exactly_now", u"2026-03-10T12:00:00Z"_s, u"now"_s, u"ahora"_s},
        // A device whose clock runs ahead was last seen now, not "in 5 minutes".
        ReadCase{"future", u"2026-03-10T12:05:00Z"_s, u"now"_s, u"ahora"_s},
        ReadCase{"future_by_offset", u"2026-03-10T13:00:01+01:00"_s, u"now"_s, u"ahora"_s},
        ReadCase{"far_future", u"2099-01-01T00:00:00.000Z"_s, u"now"_s, u"ahora"_s}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// A row without expected texts, since the answer is the same for each: no value.
struct UnreadableCase {
    const char* name;
    QString timestamp;
};

void PrintTo(const UnreadableCase& c, std::ostream* out) {
    *out << c.name;
}

class UnreadableTimestampTest : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableTimestampTest, GivesNone) {
    // The result is an empty optional and not an empty string, so a caller can tell that there is
    // nothing to show.
    EXPECT_EQ(relativeTime(GetParam().timestamp, kNow, kSpanish), std::nullopt);
    EXPECT_EQ(relativeTime(GetParam().timestamp, kNow, kEnglish), std::nullopt);
}

// Each row breaks one rule of the accepted form: seconds and a zone are required, T separates date
// and time, a point needs digits after it, and an offset needs its colon. Values out of range are
// refused and not carried over, so 30 February does not become 2 March, and hour 24 or offset
// +24:00 fails. Digits must be ASCII, and surrounding spaces are not trimmed.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableTimestampTest,
    ::testing::Values(UnreadableCase{"bare_date", u"2026-03-10"_s},
                      UnreadableCase{"no_zone", u"2026-03-10T11:55:00"_s},
                      UnreadableCase{"fraction_without_zone", u"2026-03-10T11:55:00.250"_s},
                      UnreadableCase{"no_seconds", u"2026-03-10T11:55Z"_s},
                      UnreadableCase{"space_for_t", u"2026-03-10 11:55:00Z"_s},
                      UnreadableCase{"empty_fraction", u"2026-03-10T11:55:00.Z"_s},
                      UnreadableCase{"offset_without_colon", u"2026-03-10T11:55:00+0100"_s},
                      UnreadableCase{"no_such_month", u"2026-13-10T11:55:00Z"_s},
                      UnreadableCase{"no_such_day", u"2026-02-30T11:55:00Z"_s},
                      UnreadableCase{"no_such_hour", u"2026-03-10T24:10:00Z"_s},
                      UnreadableCase{"no_such_offset", u"2026-03-10T11:55:00+24:00"_s},
                      UnreadableCase{"digits_of_another_script", u"٢٠٢٦-٠٣-١٠T11:55:00Z"_s},
                      UnreadableCase{"surrounding_space", u" 2026-03-10T11:55:00Z"_s},
                      UnreadableCase{"empty", u""_s}, UnreadableCase{"words", u"yesterday"_s}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.name); });

// A suite of its own, because rows added to RelativeTimeTest would also run against the default
// style. It reuses ReadCase and its printer.
class NamedRelativeTimeTest : public ::testing::TestWithParam<ReadCase> {};

// The named style names the day before, the one before that (in Spanish)
// and the last week, month and year; everything else is counted.
TEST_P(NamedRelativeTimeTest, NamesWhatTheLanguageNames) {
    const ReadCase& c = GetParam();
    EXPECT_EQ(relativeTime(c.timestamp, kNow, kEnglish, RelativeStyle::named), c.english);
    EXPECT_EQ(relativeTime(c.timestamp, kNow, kSpanish, RelativeStyle::named), c.spanish);
}

// The name is chosen from the whole units elapsed. 8 March 11:00 is two days and an hour back:
// Spanish has "anteayer", while English falls back to "2 days ago". 2 March is eight days back,
// one whole week, so "last week"; 9 February is a month and a day back, so "last month". Three
// days, two weeks and one hour have no name here and stay counted.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamedRelativeTimeTest,
    ::testing::Values(ReadCase{"one_day", u"2026-03-09T12:00:00Z"_s, u"yesterday"_s, u"ayer"_s},
                      ReadCase{"two_days", u"2026-03-08T11:00:00Z"_s, u"2 days ago"_s, u"anteayer"_s},
                      ReadCase{"three_days", u"2026-03-07T10:00:00Z"_s, u"3 days ago"_s, u"hace 3 días"_s},
                      ReadCase{"one_week", u"2026-03-02T12:00:00Z"_s, u"last week"_s, u"la semana pasada"_s},
                      ReadCase{"two_weeks", u"2026-02-24T12:00:00Z"_s, u"2 weeks ago"_s, u"hace 2 semanas"_s},
                      ReadCase{"one_month", u"2026-02-09T12:00:00Z"_s, u"last month"_s, u"el mes pasado"_s},
                      ReadCase{"one_year", u"2025-03-10T12:00:00Z"_s, u"last year"_s, u"el año pasado"_s},
                      ReadCase{"one_hour", u"2026-03-10T10:30:00Z"_s, u"1 hour ago"_s, u"hace 1 hora"_s},
                      ReadCase{"now", u"2026-03-10T12:00:00Z"_s, u"now"_s, u"ahora"_s}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// A missing timestamp is treated like an unreadable one.
TEST(RelativeTime, NoTimestampGivesNone) {
    EXPECT_EQ(relativeTime(std::nullopt, kNow, kSpanish), std::nullopt);
}

TEST(RelativeTime, CountsFromTheCurrentMomentInTheApplicationLanguage) {
    // 330 seconds is 5.5 minutes, so the count stays at 5 until another 30 seconds pass and a slow
    // run does not change the answer. Being UTC, the time is written with a trailing Z, which
    // supplies the required zone.
    const QDateTime fiveAndAHalfMinutesAgo = QDateTime::currentDateTimeUtc().addSecs(-330);
    const std::optional<QString> text = relativeTime(fiveAndAHalfMinutesAgo.toString(Qt::ISODateWithMs));
    // The expected text follows the language in use, with Spanish taken for any language other
    // than English.
    const bool english = kit::appLocale().language() == QLocale::English;
    // The optional is compared whole, so a missing value fails the check instead of being
    // dereferenced.
    EXPECT_EQ(text, english ? u"5 minutes ago"_s : u"hace 5 minutos"_s);
    EXPECT_EQ(relativeTime(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace ov::app
