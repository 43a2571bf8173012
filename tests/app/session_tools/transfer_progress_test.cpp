// The row of a running transfer: its title, its byte line and its bar, and
// that "Cancelar" only asks.

#include "app/session_tools/transfer_progress_view.hpp"
#include "app/theme/elided_label.hpp"
#include "screenshots.hpp"
#include "tests/support/isolated_name.hpp"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <ostream>

#include <gtest/gtest.h>

namespace ov::app {
namespace {

using namespace Qt::StringLiterals;
using ov::testing::isolated;
using TransferDirection = TransferDirection;

// One title check: a direction, a place in a batch and the exact title expected. The index counts
// from zero, so index 1 with count 3 must read "(2 de 3)".
struct TitleCase {
    TransferDirection direction;
    qint64 index;
    qint64 count;
    QString title;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace that holds
// TitleCase; without it a failing parameter is printed as raw bytes.
void PrintTo(const TitleCase& with, std::ostream* out) {
    *out << with.title.toStdString();
}

class TransferTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TransferTitle, NamesTheFileAndOnlyABatchCountsItsPlaceFromOne) {
    const TitleCase& with = GetParam();
    // The last two fields are the sent and total bytes. They are zero here, so the title has to
    // come from the name, the index, the count and the direction.
    const FileTransfer transfer{u"a.txt"_s, with.index, with.count, 0, 0};
    EXPECT_EQ(TransferProgressView::title(transfer, with.direction), with.title);
}

// Counts of 0 and 1 both leave out the "(n de m)" part, while index 0 of 2 gives "(1 de 2)". The
// download rows expect the name wrapped by isolated(), the upload rows expect it bare.
INSTANTIATE_TEST_SUITE_P(
    Batches, TransferTitle,
    ::testing::Values(TitleCase{TransferDirection::upload, 0, 1, u"Enviando «a.txt»"_s},
                      TitleCase{TransferDirection::upload, 0, 0, u"Enviando «a.txt»"_s},
                      TitleCase{TransferDirection::upload, 0, 2, u"Enviando «a.txt» (1 de 2)"_s},
                      TitleCase{TransferDirection::download, 1, 3,
                                u"Descargando «"_s + isolated(u"a.txt"_s) + u"» (2 de 3)"_s},
                      TitleCase{TransferDirection::download, 0, 1,
                                u"Descargando «"_s + isolated(u"a.txt"_s) + u"»"_s}));

// One size check: the bytes sent and in total, the line shown for them and the bar's fill in
// thousandths.
struct BytesCase {
    quint64 sent;
    quint64 total;
    QString line;
    // No value means that there is no measure, as with a total of 0, which also spares a division
    // by zero.
    std::optional<int> permille;
};

void PrintTo(const BytesCase& with, std::ostream* out) {
    *out << with.line.toStdString();
}

class TransferBytes : public ::testing::TestWithParam<BytesCase> {};

TEST_P(TransferBytes, ShowDecimalSizesAndABarThatNeverPassesFull) {
    const BytesCase& with = GetParam();
    const FileTransfer transfer{u"informe.pdf"_s, 0, 1, with.sent, with.total};
    EXPECT_EQ(TransferProgressView::byteLine(transfer), with.line);
    EXPECT_EQ(TransferProgressView::permille(transfer), with.permille);
}

// 1,500,000 of 3,000,000 bytes is half, so 500. 5,000 of 2,000 would be 2500 and is held at 1000,
// though the line still shows both numbers as given. In the last row, a plain 64-bit sent * 1000
// would wrap around, and dividing it by the total would give 0 instead of 1000.
INSTANTIATE_TEST_SUITE_P(Sizes, TransferBytes,
                         ::testing::Values(BytesCase{0, 0, u"Preparando…"_s, std::nullopt},
                                           BytesCase{1'500'000, 3'000'000, u"1,5 MB de 3 MB"_s, 500},
                                           BytesCase{5'000, 2'000, u"5 KB de 2 KB"_s, 1000},
                                           // Beyond the signed range a size is read as the largest one.
                                           BytesCase{~0ULL, ~0ULL, u"9,22 EB de 9,22 EB"_s, 1000}));

TEST(TransferProgressView, SpeaksEnglishToAnEnglishSpeaker) {
    // The language variable and the default locale belong to the whole process, so both are kept
    // here and put back at the end for the tests that expect Spanish.
    const QByteArray language = qgetenv("LANGUAGE");
    const QLocale locale;
    qputenv("LANGUAGE", "en");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const FileTransfer transfer{u"a.txt"_s, 0, 2, 1'500'000, 3'000'000};
    EXPECT_EQ(TransferProgressView::title(transfer, TransferDirection::download),
              u"Downloading “"_s + isolated(u"a.txt"_s) + u"” (1 of 2)"_s);
    EXPECT_EQ(TransferProgressView::byteLine(transfer), u"1.5 MB of 3 MB"_s);
    // A failed EXPECT does not leave the test, so this is reached either way. An ASSERT above it
    // would return early and leave later tests in English.
    qputenv("LANGUAGE", language);
    QLocale::setDefault(locale);
}

TEST(TransferProgressView, AnUnknownTotalShowsWorkWithoutAMeasureAndAKnownOneFillsTheBar) {
    // The empty last argument is the cancel action, which this test does not trigger.
    TransferProgressView row({u"informe.pdf"_s, 0, 1, 0, 0}, TransferDirection::upload, {});
    auto* bar = row.findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    // Qt draws a progress bar whose minimum and maximum are both 0 as busy.
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 0) << "a bar with no total is busy, not full";

    // The bar found above is read again after the update, so setTransfer has to change the
    // existing widgets rather than build new ones.
    row.setTransfer({u"informe.pdf"_s, 0, 1, 250, 1000});
    EXPECT_EQ(bar->maximum(), 1000);
    EXPECT_EQ(bar->value(), 250);
    // Units are decimal: 1000 bytes already read as "1 KB", while 250 stay in bytes.
    EXPECT_EQ(row.findChild<QLabel*>(u"bytes"_s)->text(), u"250 bytes de 1 KB"_s);
}

TEST(TransferProgressView, CancelRunsTheCreatorsActionAndLeavesTheTransferAsItWas) {
    int cancels = 0;
    // The place and the byte counts are all non-zero, so a reset of any of them by the click would
    // show in the comparison below.
    const FileTransfer running{u"a.txt"_s, 1, 3, 10, 100};
    TransferProgressView row(running, TransferDirection::download, [&] { ++cancels; });
    QTest::mouseClick(row.findChild<QPushButton*>(u"cancel"_s), Qt::LeftButton);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(row.transfer(), running);
}

TEST(TransferProgressView, ALongNameIsShortenedInTheMiddleAndTheRowKeepsItsWidth) {
    // The name has 223 characters, with a recognisable start and end on either side of the filler
    // that may be cut.
    const QString longName = u"presupuesto-"_s + QString(200, u'x') + u"-final.xlsx"_s;
    TransferProgressView shortRow({u"a.txt"_s, 0, 1, 0, 0}, TransferDirection::upload, {});
    TransferProgressView longRow({longName, 0, 1, 0, 0}, TransferDirection::upload, {});
    testing::keepScreenshot(longRow, u"transfer-long-name"_s);
    // Showing the row and running its events lets its layout settle before the two widths are
    // compared.
    shortRow.show();
    QApplication::processEvents();
    EXPECT_EQ(longRow.width(), shortRow.width());

    auto* title = longRow.findChild<ElidedLabel*>(u"title"_s);
    // fullText() keeps the whole title, while text() is what is left on screen after shortening.
    EXPECT_EQ(title->fullText(), u"Enviando «"_s + longName + u"»"_s);
    EXPECT_TRUE(title->text().startsWith(u"Enviando «presu"_s)) << title->text().toStdString();
    EXPECT_TRUE(title->text().endsWith(u"-final.xlsx»"_s)) << title->text().toStdString();
    EXPECT_TRUE(title->text().contains(u'…'));
}

TEST(TransferProgressView, AHostileNameStaysOneLineOfPlainText) {
    // The name holds markup, a line break and an escape character. The last two each become
    // U+FFFD, and the "[2J" after the escape stays as ordinary characters.
    TransferProgressView row({u"<b>a</b>\n\x1b[2J.txt"_s, 0, 1, 0, 0}, TransferDirection::download, {});
    auto* title = row.findChild<ElidedLabel*>(u"title"_s);
    EXPECT_EQ(title->fullText(), u"Descargando «"_s + isolated(u"<b>a</b>\uFFFD\uFFFD[2J.txt"_s) + u"»"_s);
    // The tags are kept in the text, so the label must be set to plain text; a label left to
    // detect the format could draw them as bold.
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
}

TEST(TransferProgressView, ShowsTheDirectionsSymbol) {
    TransferProgressView upload({u"a"_s, 0, 1, 0, 0}, TransferDirection::upload, {});
    TransferProgressView download({u"a"_s, 0, 2, 500'000, 2'000'000}, TransferDirection::download, {});
    // The icon label carries its symbol's name as a property, which lets the test check the choice
    // without comparing pixels.
    EXPECT_EQ(upload.findChild<QLabel*>(u"directionIcon"_s)->property("symbol"), u"arrow.up.doc"_s);
    EXPECT_EQ(download.findChild<QLabel*>(u"directionIcon"_s)->property("symbol"), u"arrow.down.doc"_s);
    testing::keepScreenshot(download, u"transfer-download"_s);
}

}  // namespace
}  // namespace ov::app
