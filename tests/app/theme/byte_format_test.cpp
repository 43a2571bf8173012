/*
 * Checks formatBytes() against a table whose rows give a byte count and the text expected in US
 * English and in the Spanish of Spain. One parameterised test runs once per row, and the row's
 * name becomes part of the test's name.
 */
#include "app/theme/byte_format.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include <limits>

namespace ov::app {
using namespace Qt::StringLiterals;
namespace {

struct BytesCase {
    // Must be unique in the table and made of letters, digits and underscores, as GoogleTest
    // requires of test names.
    const char* name;
    qint64 bytes;
    QString english;
    QString spanish;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const BytesCase& c, std::ostream* out) {
    *out << c.name;
}

class ByteFormatTest : public ::testing::TestWithParam<BytesCase> {};

TEST_P(ByteFormatTest, WritesDecimalMultiplesInBothLanguages) {
    const BytesCase& c = GetParam();
    EXPECT_EQ(formatBytes(c.bytes, QLocale(QLocale::English, QLocale::UnitedStates)), c.english);
    EXPECT_EQ(formatBytes(c.bytes, QLocale(QLocale::Spanish, QLocale::Spain)), c.spanish);
}

// Units step by 1000, and rounding can move a value to the next unit: 999,600 is 999.6 KB, which
// would round to 1000 KB and so reads 1 MB. 1500 rounds to 2 KB, while 1,234,567,890 keeps two
// decimals as 1.23 GB.
INSTANTIATE_TEST_SUITE_P(
    Cases, ByteFormatTest,
    ::testing::Values(BytesCase{"zero", 0, u"Zero KB"_s, u"Cero KB"_s},
                      BytesCase{"one_byte", 1, u"1 byte"_s, u"1 byte"_s},
                      BytesCase{"bytes", 999, u"999 bytes"_s, u"999 bytes"_s},
                      BytesCase{"one_kilobyte", 1000, u"1 KB"_s, u"1 KB"_s},
                      BytesCase{"kilobytes_are_whole", 1500, u"2 KB"_s, u"2 KB"_s},
                      BytesCase{"kilobytes_round_up_to_a_megabyte", 999'600, u"1 MB"_s, u"1 MB"_s},
                      BytesCase{"megabyte_and_a_half", 1'500'000, u"1.5 MB"_s, u"1,5 MB"_s},
                      BytesCase{"whole_megabytes_drop_the_zero", 3'000'000, u"3 MB"_s, u"3 MB"_s},
                      BytesCase{"catalogue", 42'000'000, u"42 MB"_s, u"42 MB"_s},
                      BytesCase{"gigabytes_two_decimals", 1'234'567'890, u"1.23 GB"_s, u"1,23 GB"_s},
                      BytesCase{"gigabytes_trailing_zero", 2'500'000'000, u"2.5 GB"_s, u"2,5 GB"_s},
                      BytesCase{"terabytes", 7'010'000'000'000, u"7.01 TB"_s, u"7,01 TB"_s},
                      BytesCase{"largest", std::numeric_limits<qint64>::max(), u"9.22 EB"_s, u"9,22 EB"_s},
                      BytesCase{"negative", -1'500'000, u"-1.5 MB"_s, u"-1,5 MB"_s}),
    [](const ::testing::TestParamInfo<BytesCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ov::app
