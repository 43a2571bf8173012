/*
 * Feeds raw input to RemoteIDFormat and checks both the cleaned digits and the grouped text.
 * digits() keeps at most the first nine decimal digits, written in ASCII, and format() puts a
 * space after each group of three that has more digits behind it. Both get the same raw input, so
 * format() has to clean it by itself.
 */
#include "app/theme/remote_id_format.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace ov::app {
using namespace Qt::StringLiterals;
namespace {

// One input with both expected results; either may be empty when the input holds no digit.
struct RemoteIDCase {
    const char* name;
    QString input;
    QString digits;
    QString formatted;
};

void PrintTo(const RemoteIDCase& c, std::ostream* out) {
    *out << c.name;
}

class RemoteIDFormatTest : public ::testing::TestWithParam<RemoteIDCase> {};

TEST_P(RemoteIDFormatTest, CleansAndGroups) {
    const RemoteIDCase& c = GetParam();
    EXPECT_EQ(RemoteIDFormat::digits(c.input), c.digits);
    EXPECT_EQ(RemoteIDFormat::format(c.input), c.formatted);
}

// Groups are filled from the left: "12345" gives "123 45", not "12 345". A tenth digit is dropped
// and a leading zero is kept, so the ten Arabic-Indic digits from 0 to 9 give "012 345 678".
// Fractions, circled, Roman and superscript numerals are not decimal digits, which leaves "14" in
// that row. The mathematical digits take two UTF-16 units each, so reading one unit at a time
// would miss them.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteIDFormatTest,
    ::testing::Values(
        RemoteIDCase{"nine", u"123456789"_s, u"123456789"_s, u"123 456 789"_s},
        RemoteIDCase{"five", u"12345"_s, u"12345"_s, u"123 45"_s},
        RemoteIDCase{"three", u"123"_s, u"123"_s, u"123"_s},
        RemoteIDCase{"four", u"1234"_s, u"1234"_s, u"123 4"_s}, RemoteIDCase{"one", u"7"_s, u"7"_s, u"7"_s},
        RemoteIDCase{"dashes_and_spaces", u"12-34 56"_s, u"123456"_s, u"123 456"_s},
        RemoteIDCase{"already_formatted", u"123 456 789"_s, u"123456789"_s, u"123 456 789"_s},
        RemoteIDCase{"ten_digits", u"1234567890"_s, u"123456789"_s, u"123 456 789"_s},
        RemoteIDCase{"letters_between", u"a1b2c3.4"_s, u"1234"_s, u"123 4"_s},
        RemoteIDCase{"letters_only", u"abc"_s, u""_s, u""_s}, RemoteIDCase{"empty", u""_s, u""_s, u""_s},
        RemoteIDCase{"full_width_folded", u"１２３４５６７８９"_s, u"123456789"_s, u"123 456 789"_s},
        RemoteIDCase{"arabic_indic_folded", u"٠١٢٣٤٥٦٧٨٩"_s, u"012345678"_s, u"012 345 678"_s},
        RemoteIDCase{"devanagari_count_toward_nine", u"१२३ 456789 0"_s, u"123456789"_s, u"123 456 789"_s},
        RemoteIDCase{"supplementary_plane_digit", u"𝟏𝟐3"_s, u"123"_s, u"123"_s},
        RemoteIDCase{"other_numerals_dropped", u"1½②Ⅻ三²4"_s, u"14"_s, u"14"_s},
        RemoteIDCase{"digit_with_combining_mark", u"1\u0301 2\u20e3"_s, u"12"_s, u"12"_s},
        // A digit that a prepended sign joins into one character does not
        // start that character.
        RemoteIDCase{"prepended_number_sign", u"\u0600١2"_s, u"2"_s, u"2"_s}),
    [](const ::testing::TestParamInfo<RemoteIDCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ov::app
