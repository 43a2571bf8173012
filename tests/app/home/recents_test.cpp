/*
 * Exercises the list of recently used computers through real widgets: which records get a row, in
 * what order and with what texts, and what a click, a hover or a forget does to them. The fixture
 * fills a model with records, builds a ConnectCard on it and reads the rows back from the card's
 * recents section. Rows are asked for again after each change, because clicks and forgetting alter
 * the list. The test of passing time builds a RecentsSection by itself, with a time source tied to
 * the test clock.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "app/home/connect_card.hpp"
#include "app/home/recent_row.hpp"
#include "app/home/recents_section.hpp"
#include "tests/app/home/home_test_support.hpp"

namespace ov::app {
namespace {

// Eight records, newest first: every other one has a name.
QList<Recent> eightRecents() {
    // Read once, so that the records lie exactly 600 s apart: record 1 is 10 minutes old, record 8
    // is 80 minutes old.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<Recent> recents;
    for (int i = 1; i <= 8; ++i) {
        std::optional<QString> name;
        if (i % 2 == 1) name = QStringLiteral("Equipo %1").arg(i);
        // The digit completes a nine-digit ID, 100000001 to 100000008; a tenth record would get
        // ten digits.
        recents.append({QStringLiteral("10000000%1").arg(i), name, now.addSecs(-600 * i)});
    }
    return recents;
}

class RecentsTest : public HomeTest {
protected:
    // Fills the model before the card is built on it. A second call in the same test replaces
    // both, so row pointers taken before it must not be used again.
    void makeCard(const QList<Recent>& recents) {
        remakeModelWith(recents);
        card = std::make_unique<ConnectCard>(*model, hostStatus, clock);
        card->resize(520, 500);
    }

    // Asks the section anew on each call; a pointer kept across a click or a forget may belong to
    // a row that has moved.
    QList<RecentRow*> rows() const { return card->recentsSection()->rows(); }

    QStringList shownIDs() const {
        QStringList ids;
        for (const RecentRow* row : rows()) ids.append(row->recent().remoteID);
        return ids;
    }

    // As a member of the derived fixture, the card is destroyed before the members of HomeTest.
    std::unique_ptr<ConnectCard> card;
};

TEST_F(RecentsTest, EightRecordsShowTheFiveNewestInTheModelsOrder) {
    makeCard(eightRecents());
    // The model holds all eight records, so the cut to five is made on the way to the rows.
    ASSERT_EQ(model->recents().size(), 8);
    EXPECT_EQ(shownIDs(), (QStringList{"100000001", "100000002", "100000003", "100000004", "100000005"}));
    // The card is not shown yet, so isVisible() would be false whatever the label's own state;
    // isVisibleTo() asks whether it would appear with the card.
    EXPECT_FALSE(card->noteLabel()->isVisibleTo(card.get()));

    // A named record: its name over the grouped number; one without: the number alone.
    EXPECT_EQ(rows()[0]->titleLabel()->text(), "Equipo 1");
    // Fatal on failure, because the next lines dereference the label.
    ASSERT_NE(rows()[0]->numberLabel(), nullptr);
    EXPECT_EQ(rows()[0]->numberLabel()->text(), "100 000 001");
    EXPECT_LT(rows()[0]->numberLabel()->font().pixelSize(), rows()[0]->titleLabel()->font().pixelSize());
    EXPECT_EQ(rows()[1]->titleLabel()->text(), "100 000 002");
    EXPECT_EQ(rows()[1]->numberLabel(), nullptr);
    // Record 1 is 600 s old and record 5 is 3000 s old, hence 10 and 50 minutes; the few moments
    // the test takes do not reach the next whole minute.
    EXPECT_EQ(rows()[0]->timeLabel()->text(), "hace 10 minutos");
    EXPECT_EQ(rows()[4]->timeLabel()->text(), "hace 50 minutos");

    // Laid out top to bottom in that order.
    card->show();
    settle();
    for (qsizetype i = 1; i < rows().size(); ++i) EXPECT_GT(rows()[i]->y(), rows()[i - 1]->y());
}

// Days and weeks are named, as the rest of the desktop names them.
TEST(RecentRowTime, TheDayBeforeAndTheWeekBeforeAreNamed) {
    // Both times are passed in, so the result does not depend on the day of the run. Eight days
    // before 10 March is 2 March, more than a full week back.
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
    EXPECT_EQ(lastUsedText(now.addDays(-1), now), "ayer");
    EXPECT_EQ(lastUsedText(now.addDays(-2), now), "anteayer");
    EXPECT_EQ(lastUsedText(now.addDays(-8), now), "la semana pasada");
}

// The list stays open while time passes: each row's time moves on with the
// clock, in place, and one timer paces it all.
TEST_F(RecentsTest, TimesMoveOnWhileTheListStaysOpen) {
    using namespace std::chrono_literals;
    const QDateTime opened = QDateTime::currentDateTimeUtc();
    // The ages sit just below a change of text: 38 s is under a minute, and 29 min 50 s is ten
    // seconds short of 30 minutes.
    remakeModelWith({{QStringLiteral("100000001"), QStringLiteral("Oficina"), opened.addSecs(-38)},
                     {QStringLiteral("100000002"), std::nullopt, opened.addSecs(-(29 * 60 + 50))}});
    const std::chrono::milliseconds start = clock.now();
    // The section reads its time from this function, which adds what the test clock has advanced
    // since `start` to the opening time. Texts and timers therefore move together, without real
    // waiting.
    RecentsSection section(*model, clock, nullptr,
                           [&] { return opened.addMSecs((clock.now() - start).count()); });
    const QList<RecentRow*> shown = section.rows();
    ASSERT_EQ(shown.size(), 2);

    const struct {
        // Counted from the step before, not from the opening. The steps fall at 0, 1, 23, 83 and
        // 3683 s, so the newest record is 38, 39, 61, 121 and 3721 s old, and the oldest goes from
        // 29 min 50 s through 30 min 13 s and 31 min 13 s to 1 h 31 min.
        std::chrono::milliseconds after;
        const char* newest;
        const char* oldest;
    } steps[] = {
        {0s, "hace 38 segundos", "hace 29 minutos"}, {1s, "hace 39 segundos", "hace 29 minutos"},
        {22s, "hace 1 minuto", "hace 30 minutos"},   {60s, "hace 2 minutos", "hace 31 minutos"},
        {1h, "hace 1 hora", "hace 1 hora"},
    };
    for (const auto& step : steps) {
        clock.advance(step.after);
        // The lists hold pointers, so equality means the very same row objects in the same order.
        EXPECT_EQ(section.rows(), shown) << "the rows are kept, not rebuilt";
        EXPECT_EQ(shown[0]->timeLabel()->text(), QString::fromUtf8(step.newest));
        EXPECT_EQ(shown[1]->timeLabel()->text(), QString::fromUtf8(step.oldest));
        // The accessible name contains the time, so it has to be renewed together with the label.
        EXPECT_EQ(shown[0]->accessibleName(),
                  QStringLiteral("Oficina, 100 000 001, ") + QString::fromUtf8(step.newest));
        EXPECT_EQ(clock.activeTimers(), 1u);
    }
}

// A screen reader reads the row as it is shown: name, number, time.
TEST_F(RecentsTest, ARowIsNamedAfterWhatItShows) {
    makeCard(eightRecents());
    // Covers both kinds of row: where a record has no name, the title that must come first is the
    // grouped number.
    for (RecentRow* row : rows()) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(row);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->role(), QAccessible::Button);
        const QString name = element->text(QAccessible::Name);
        EXPECT_TRUE(name.startsWith(row->titleLabel()->text())) << name.toStdString();
        EXPECT_TRUE(name.endsWith(row->timeLabel()->text())) << name.toStdString();
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(rows()[0])->text(QAccessible::Name),
              "Equipo 1, 100 000 001, hace 10 minutos");
}

TEST_F(RecentsTest, EveryClickOnARowOpensANewSessionUnderItsName) {
    makeCard(eightRecents());
    // Set up before the first click, since a spy records only what is emitted after its creation.
    QSignalSpy windows(card.get(), &ConnectCard::sessionStarted);
    card->show();
    settle();

    QTest::mouseClick(rows()[2], Qt::LeftButton);
    settle();
    // The row moved to the top; clicking it again makes a second session.
    ASSERT_EQ(shownIDs().value(0), "100000003");
    // Index 0 now holds the record that was at index 2, so both clicks land on the same computer.
    QTest::mouseClick(rows()[0], Qt::LeftButton);
    settle();

    ASSERT_EQ(sessions.sessions.size(), 2);
    for (const auto& session : sessions.sessions) {
        EXPECT_EQ(session->remoteID, "100000003");
        EXPECT_EQ(session->name, "Equipo 3");
    }
    ASSERT_EQ(windows.size(), 2);
    // Each signal carries the ID of its session as first argument; two different IDs show that the
    // second click did not reuse the first session.
    EXPECT_NE(windows[0][0].toUuid(), windows[1][0].toUuid());
}

TEST_F(RecentsTest, ForgettingBringsTheSixthIntoViewAndTheLastOneBringsTheNoteBack) {
    makeCard(eightRecents());
    rows()[1]->forgetAction()->trigger();
    settle();
    EXPECT_EQ(shownIDs(), (QStringList{"100000001", "100000003", "100000004", "100000005", "100000006"}));
    // Read back from the settings rather than the model, so this shows that forgetting was stored:
    // eight records less one.
    EXPECT_EQ(loadRecents(settings()).size(), 7);

    makeCard({eightRecents().first()});
    ASSERT_EQ(rows().size(), 1);
    rows()[0]->forgetAction()->trigger();
    settle();
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_FALSE(card->recentsSection()->isVisibleTo(card.get()));
    EXPECT_TRUE(card->noteLabel()->isVisibleTo(card.get()));
    EXPECT_TRUE(loadRecents(settings()).isEmpty());
}

TEST_F(RecentsTest, RowsAreHighlightedOnlyWhileThePointerIsOverThem) {
    makeCard(eightRecents());
    card->show();
    settle();
    RecentRow* row = rows()[0];
    // Sampled halfway across and two pixels below the top edge, then compared at the same spot
    // during and after the hover.
    const QColor background = row->grab().toImage().pixelColor(row->width() / 2, 2);
    EXPECT_FALSE(row->hovering());

    // The events are sent straight to the row, so the result does not hang on where the real
    // pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(row, &enter);
    EXPECT_TRUE(row->hovering());
    EXPECT_NE(row->grab().toImage().pixelColor(row->width() / 2, 2), background);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row, &leave);
    EXPECT_FALSE(row->hovering());
    EXPECT_EQ(row->grab().toImage().pixelColor(row->width() / 2, 2), background);
}

TEST_F(RecentsTest, ALongNameIsCutWithAnEllipsis) {
    const QString longName(400, u'x');
    makeCard({Recent{QStringLiteral("123456789"), longName, QDateTime::currentDateTimeUtc()}});
    const QString shown = rows()[0]->titleLabel()->text();
    // The limit counts the ellipsis too: of 400 characters at most 119 remain in front of it.
    EXPECT_LE(shown.size(), 120);
    EXPECT_TRUE(shown.endsWith(u'\u2026'));
    EXPECT_EQ(rows()[0]->titleLabel()->textFormat(), Qt::PlainText);
}

}  // namespace
}  // namespace ov::app
