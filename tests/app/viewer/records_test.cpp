// The listing records the bridge builds, their order, and the cut of long texts.
#include <gtest/gtest.h>

#include <QTimeZone>

#include "app/core/shown_text.hpp"
#include "app/viewer/transfer_records.hpp"

namespace ov::app::testing {
namespace {

// The input puts archivo10 before archivo9, so the expected result needs digits compared as
// numbers: by plain characters "1" would sort before "9".
TEST(ListingOrder, FoldersFirstThenNamesAsAFileManagerOrdersThem) {
    const QList<RemoteItem> listed{
        {"zeta.txt", false, 1, std::nullopt},     {"Alpha", true, 0, std::nullopt},
        {"beta", true, 0, std::nullopt},          {"archivo10.pdf", false, 10, std::nullopt},
        {"archivo9.pdf", false, 9, std::nullopt},
    };
    QStringList names;
    for (const RemoteItem& item : inListingOrder(listed)) names.append(item.name);
    EXPECT_EQ(names, (QStringList{"Alpha", "beta", "archivo9.pdf", "archivo10.pdf", "zeta.txt"}));
}

// Both items share name and kind and differ in size alone, so size must not decide and the sort
// has to be stable.
TEST(ListingOrder, ItemsTheRuleDoesNotOrderKeepTheirOrder) {
    const QList<RemoteItem> listed{{"a", false, 1, std::nullopt}, {"a", false, 2, std::nullopt}};
    EXPECT_EQ(inListingOrder(listed), listed);
}

// The raw time counts seconds since the Unix epoch in UTC: 1 becomes 00:00:01 on 1 January 1970,
// while 0 stands for a missing date.
TEST(RemoteItems, AModificationTimeOfZeroIsNoDate) {
    EXPECT_EQ(remoteItem({"a.txt", false, 12, 0}), (RemoteItem{"a.txt", false, 12, std::nullopt}));
    const RemoteItem dated = remoteItem({"Fotos", true, 0, 1});
    ASSERT_TRUE(dated.modified);
    EXPECT_EQ(*dated.modified, QDateTime(QDate(1970, 1, 1), QTime(0, 0, 1), QTimeZone::utc()));
    EXPECT_TRUE(dated.dir);
}

TEST(ShownText, LongTextsAreCutWithAnEllipsisAndNeverInsideACharacter) {
    struct Case {
        QString text;
        qsizetype limit;
        QString shown;
    };
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");  // outside the basic plane: two UTF-16 units
    // The limit counts UTF-16 units and includes the ellipsis: "demasiado" at 5 keeps four
    // letters. In the third case the three units left for text would end on the first half of the
    // clef, so the whole clef goes and the result is three units long, one under the limit.
    const Case cases[] = {
        {"corto", 5, "corto"},
        {"demasiado", 5, QString("dema") + QChar(0x2026)},
        {QString("ab") + clef + "cd", 4, QString("ab") + QChar(0x2026)},
        {QString("abc") + clef + "d", 5, QString("abc") + QChar(0x2026)},
    };
    for (const Case& c : cases) EXPECT_EQ(capped(c.text, c.limit), c.shown) << c.text.toStdString();
}

}  // namespace
}  // namespace ov::app::testing
