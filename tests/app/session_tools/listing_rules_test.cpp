// What the browser makes of a listing that the other computer sent: which
// names can be acted on, how names, sizes, dates and kinds are shown, and
// which rows an action reaches.

#include "app/session_tools/listing_rules.hpp"

#include <QTimeZone>

#include <ostream>

#include <gtest/gtest.h>

namespace ov::app {
namespace {

using namespace Qt::StringLiterals;

// The size defaults to 1 and the date stays unset, so a test about names can leave both out.
RemoteItem file(const QString& name, quint64 size = 1) {
    return {name, false, size, std::nullopt};
}
RemoteItem folder(const QString& name) {
    return {name, true, 0, std::nullopt};
}

struct NameCase {
    QString name;
    bool usable;
    QString shown;
};

// GoogleTest finds this overload by the type's namespace, so it has to stay beside NameCase.
void PrintTo(const NameCase& with, std::ostream* out) {
    // Test names keep to characters that CTest takes in a name.
    const QString allowed = u"./<>&= -"_s;
    *out << '"';
    for (const QChar character : with.name) {
        // The ASCII check comes first because isLetterOrNumber also accepts letters beyond ASCII,
        // which the cast to char would mangle. The name a, line feed, b prints as "a?b".
        const bool plain =
            character.unicode() < 0x80 && (character.isLetterOrNumber() || allowed.contains(character));
        *out << (plain ? static_cast<char>(character.unicode()) : '?');
    }
    *out << '"';
}

class HostileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(HostileName, IsShownAsOneLineOfPlainTextAndActedOnOnlyWhenItNamesOneEntry) {
    const NameCase& with = GetParam();
    EXPECT_EQ(listing::isUsableName(with.name), with.usable);
    EXPECT_EQ(listing::shownName(with.name), with.shown);
    // Neither opened nor downloaded when it is not usable.
    const QList<RemoteItem> items{folder(with.name), file(with.name)};
    // Row 0 is the folder and row 1 the file, so one name is tried through both actions. An
    // unusable name gives no folder and an empty download list.
    EXPECT_EQ(listing::folderToOpen(items, {0}).has_value(), with.usable);
    EXPECT_EQ(listing::files(items, {1}).size(), with.usable ? 1 : 0);
}

// Control characters and markup leave a name usable and change at most how it is shown: the line
// feed, the tab and the escape character each become one U+FFFD, while the "[31m" after the escape
// stays. Leading dots alone do not rule a name out either, as "...txt" and ".bashrc" show beside
// "..".
INSTANTIATE_TEST_SUITE_P(
    Names, HostileName,
    ::testing::Values(NameCase{u"Fotos"_s, true, u"Fotos"_s}, NameCase{u".."_s, false, u".."_s},
                      NameCase{u""_s, false, u""_s}, NameCase{u"a/b"_s, false, u"a/b"_s},
                      NameCase{u"/etc"_s, false, u"/etc"_s}, NameCase{u"../../x"_s, false, u"../../x"_s},
                      NameCase{u"...txt"_s, true, u"...txt"_s}, NameCase{u".bashrc"_s, true, u".bashrc"_s},
                      NameCase{u"a\nb\tc\x1b[31m"_s, true, u"a\uFFFDb\uFFFDc\uFFFD[31m"_s},
                      NameCase{u"<b>negrita & <img src=x>"_s, true, u"<b>negrita & <img src=x>"_s}));

TEST(ListingNames, AHugeNameIsShownCutButDownloadedWhole) {
    const QString huge = QString(100'000, u'a') + u".txt"_s;
    const QString shown = listing::shownName(huge);
    // Only an upper bound, so the exact cut is left open. The download must still get the whole
    // 100,004 characters, since a cut name would mean another file.
    EXPECT_LE(shown.size(), 500);
    EXPECT_TRUE(shown.startsWith(u"aaaa"_s));
    EXPECT_EQ(listing::files({file(huge)}, {0}), QStringList{huge});
}

TEST(ListingRows, DownloadTheFilesAmongTheRowsInListingOrderOnce) {
    const QList<RemoteItem> items{folder(u"Docs"_s), file(u"b.txt"_s), file(u"a.txt"_s), file(u"b.txt"_s),
                                  file(u".."_s)};
    // Row 0 is a folder, row 4 is named "..", and 99 and -1 lie outside the listing, so all four
    // drop out. Rows 1, 2 and 3 remain; row 3 repeats the name of row 1, which leaves b.txt and
    // then a.txt, whatever order the rows came in.
    EXPECT_EQ(listing::files(items, {3, 0, 2, 1, 4, 99, -1}), (QStringList{u"b.txt"_s, u"a.txt"_s}));
    EXPECT_TRUE(listing::files(items, {0}).isEmpty());
    EXPECT_TRUE(listing::files(items, {}).isEmpty());
}

TEST(ListingRows, OpenOnlyASingleFolder) {
    const QList<RemoteItem> items{folder(u"Docs"_s), folder(u"Fotos"_s), file(u"a.txt"_s)};
    EXPECT_EQ(listing::folderToOpen(items, {1}), u"Fotos"_s);
    // Two rows give nothing even when both are folders. Row 7 is past the end of the three items
    // and must be refused, not read.
    EXPECT_EQ(listing::folderToOpen(items, {0, 1}), std::nullopt);
    EXPECT_EQ(listing::folderToOpen(items, {2}), std::nullopt);
    EXPECT_EQ(listing::folderToOpen(items, {7}), std::nullopt);
}

TEST(ListingCells, SizesAreDecimalAndFoldersHaveNone) {
    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    EXPECT_EQ(listing::sizeText(folder(u"Docs"_s), spanish), u"—"_s);
    // Decimal units: 1,500,000 / 1,000,000 = 1.5. Units of 1024 would give about 1.43.
    EXPECT_EQ(listing::sizeText(file(u"a"_s, 1'500'000), spanish), u"1,5 MB"_s);
    EXPECT_EQ(listing::sizeText(file(u"a"_s, 0), spanish), u"Cero KB"_s);
    // The largest unsigned size is about 18.4 EB, but the text stops at the largest signed 64-bit
    // value, 9,223,372,036,854,775,807 bytes. A plain conversion to signed would turn it into -1.
    EXPECT_EQ(listing::sizeText(file(u"a"_s, ~0ULL), QLocale(QLocale::English, QLocale::UnitedStates)),
              u"9.22 EB"_s);
}

struct DateCase {
    std::optional<QDateTime> modified;
    QString spanish;
    QString english;
};

void PrintTo(const DateCase& with, std::ostream* out) {
    *out << with.spanish.toStdString();
}

class ListingDate : public ::testing::TestWithParam<DateCase> {};

// A fixed offset needs no time zone database.
const QTimeZone zone(3600);
// Objects at namespace scope are initialised in the order written, so `zone` has to stay above
// this line. The expected texts below are worked out from this moment.
const QDateTime now(QDate(2026, 3, 12), QTime(15, 30), zone);

TEST_P(ListingDate, IsRelativeForTodayAndYesterdayElseDateAndTime) {
    const DateCase& with = GetParam();
    EXPECT_EQ(listing::dateText(with.modified, now, QLocale(QLocale::Spanish, QLocale::Spain)), with.spanish);
    EXPECT_EQ(listing::dateText(with.modified, now, QLocale(QLocale::English, QLocale::UnitedStates)),
              with.english);
}

// From 20:00 on the 11th to 15:30 on the 12th is 19.5 hours, shown as 19. From 9:00 on the 11th it
// is 30.5 hours, more than a day, so the text becomes "yesterday". In the last case 8:05 UTC is
// 9:05 at the one-hour offset.
INSTANTIATE_TEST_SUITE_P(
    Dates, ListingDate,
    ::testing::Values(DateCase{std::nullopt, u"—"_s, u"—"_s},
                      DateCase{now.addSecs(-3 * 3600), u"hace 3 horas"_s, u"3 hours ago"_s},
                      // Yesterday evening is less than a day ago.
                      DateCase{QDateTime(QDate(2026, 3, 11), QTime(20, 0), zone), u"hace 19 horas"_s,
                               u"19 hours ago"_s},
                      DateCase{QDateTime(QDate(2026, 3, 11), QTime(9, 0), zone), u"ayer"_s, u"yesterday"_s},
                      // The host's UTC time is shown in this computer's zone.
                      DateCase{QDateTime(QDate(2026, 3, 1), QTime(8, 5), QTimeZone::utc()),
                               u"1 mar 2026, 9:05"_s, u"Mar 1, 2026, 9:05 AM"_s}));

TEST(ListingCells, KindsComeFromTheExtensionWithAGenericFallback) {
    // A folder keeps the folder icon even when its name ends like a file's.
    EXPECT_EQ(listing::iconName(folder(u"a.pdf"_s)), u"folder"_s);
    const QString pdf = listing::iconName(file(u"informe.pdf"_s));
    // The exact icon name is left open; it only has to be specific and present in the icon theme.
    EXPECT_NE(pdf, u"text-x-generic"_s);
    EXPECT_TRUE(QIcon::hasThemeIcon(pdf)) << pdf.toStdString();
    // No extension, an unknown extension, and a dot with nothing after it.
    for (const QString& name : {u"LEEME"_s, u"datos.zzqq"_s, u"termina."_s}) {
        EXPECT_EQ(listing::iconName(file(name)), u"text-x-generic"_s) << name.toStdString();
    }
    EXPECT_FALSE(listing::icon(file(u"LEEME"_s)).isNull());
}

}  // namespace
}  // namespace ov::app
