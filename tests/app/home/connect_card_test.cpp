/*
 * Checks the card where a user types the number of another computer and connects to it. Keys and
 * pasted text go into the number field, which keeps up to nine digits in groups of three; the card
 * then enables its button and picks a hint by comparing the number with the host's own. Connecting
 * starts a session in the fixture's fakes, emits one signal for its window, clears the field and
 * adds a recent connection. The remaining tests cover the note under the field, the focus outline
 * and the language.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "app/home/connect_card.hpp"
#include "app/home/recents_section.hpp"
#include "app/home/remote_id_field.hpp"
#include "app/theme/brand.hpp"
#include "tests/app/home/home_test_support.hpp"

namespace ov::app {
namespace {

// The test program sets the language to Spanish, so these must match the Spanish texts exactly.
const QString typeHint = QStringLiteral("Escribe el número de 9 dígitos que aparece en el otro equipo.");
const QString ownHint = QStringLiteral("Ese es el número de este equipo.");

// Types `text` key by key, as a keyboard of any layout would deliver it.
void type(QWidget* widget, const QString& text) {
    // Goes by UTF-16 units, which is enough for the characters used below: none of them needs a
    // surrogate pair. The key code is unknown, so the field can only go by the event's text.
    for (const QChar character : text) {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(character), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(character), Qt::NoModifier);
    }
}

class ConnectCardTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        // Needs the model that the base SetUp has just made.
        card = std::make_unique<ConnectCard>(*model, hostStatus, clock);
        card->resize(520, 400);
    }

    RemoteIDField& field() { return *card->idField(); }

    // Destroyed before the model and the host status, which belong to the base fixture.
    std::unique_ptr<ConnectCard> card;
};

struct Typing {
    const char* keys;
    const char* shown;
};

class KeystrokeTest : public ConnectCardTest, public ::testing::WithParamInterface<Typing> {};

TEST_P(KeystrokeTest, KeepsOnlyDigitsGroupedByThree) {
    type(&field(), QString::fromUtf8(GetParam().keys));
    EXPECT_EQ(field().text(), QString::fromUtf8(GetParam().shown));
}

// The first case types ten digits among other characters: 1 to 9 fill the three groups and the
// final 0 is dropped. The space typed in "12 3" is dropped too, as a group only ends after three
// digits.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeystrokeTest,
    ::testing::Values(Typing{"123abc45-6789 0", "123 456 789"}, Typing{"1234", "123 4"},
                      Typing{"12 3", "123"}, Typing{"abc-. ", ""}, Typing{"9876543210123", "987 654 321"},
                      // Digits of other scripts count, as ASCII digits; other numerals do not.
                      Typing{"１２３٤٥٦7８9", "123 456 789"}, Typing{"½①Ⅻ123", "123"}));

// The field starts as "123 456 78" with the cursor after the 1. The x is dropped and the 9 goes in
// there, which regroups everything to "192 345 678" with the cursor at 2. Backspace then takes the
// 9 out again and leaves the cursor at 1.
TEST_F(ConnectCardTest, EditingInTheMiddleKeepsTheCursorAfterTheSameDigit) {
    QTest::keyClicks(&field(), QStringLiteral("12345678"));
    field().setCursorPosition(1);  // after "1"
    QTest::keyClicks(&field(), QStringLiteral("x9"));
    EXPECT_EQ(field().text(), "192 345 678");
    EXPECT_EQ(field().cursorPosition(), 2);
    QTest::keyClick(&field(), Qt::Key_Backspace);
    EXPECT_EQ(field().text(), "123 456 78");
    EXPECT_EQ(field().cursorPosition(), 1);
}

struct Pasting {
    const char* clipboard;
    const char* shown;
};

class PasteTest : public ConnectCardTest, public ::testing::WithParamInterface<Pasting> {};

TEST_P(PasteTest, KeepsOnlyTheFirstNineDigits) {
    // The clipboard belongs to the whole application, so each case sets its own text before
    // pasting.
    QApplication::clipboard()->setText(QString::fromUtf8(GetParam().clipboard));
    field().paste();
    EXPECT_EQ(field().text(), QString::fromUtf8(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(Clipboard, PasteTest,
                         ::testing::Values(Pasting{"123456789012", "123 456 789"},
                                           Pasting{"ID: 123-456-789\n", "123 456 789"},
                                           Pasting{"tel. 55 12", "551 2"}, Pasting{"sin número", ""}));

struct EntryCase {
    const char* typed;
    bool enabled;
    // Points to one of the two hints above, which are constants that last as long as the program.
    const QString* hint;
};

class EntryStateTest : public ConnectCardTest, public ::testing::WithParamInterface<EntryCase> {};

// This computer is 205718643 in the fake host.
TEST_P(EntryStateTest, ButtonAndHintFollowTheNumber) {
    QTest::keyClicks(&field(), QString::fromUtf8(GetParam().typed));
    EXPECT_EQ(card->connectButton()->isEnabled(), GetParam().enabled);
    EXPECT_EQ(card->hintLabel()->text(), *GetParam().hint);
}

// Nine digits enable the button unless they are this computer's own number, with or without
// spaces. Eight digits of that number are still just an incomplete entry and keep the typing hint.
INSTANTIATE_TEST_SUITE_P(
    Numbers, EntryStateTest,
    ::testing::Values(EntryCase{"", false, &typeHint}, EntryCase{"12345678", false, &typeHint},
                      EntryCase{"123456789", true, &typeHint}, EntryCase{"205718643", false, &ownHint},
                      EntryCase{"205 718 643", false, &ownHint}, EntryCase{"20571864", false, &typeHint}));

TEST_F(ConnectCardTest, OwnNumberIsRefusedOnReturnAndAcceptedOnceTheHostHasNone) {
    QTest::keyClicks(&field(), QStringLiteral("205718643"));
    QTest::keyClick(&field(), Qt::Key_Return);
    // Return must respect the same rule as the disabled button: no session starts and the number
    // stays in the field.
    EXPECT_TRUE(sessions.sessions.isEmpty());
    EXPECT_EQ(field().text(), "205 718 643");

    // Removing a digit brings the other hint back.
    QTest::keyClick(&field(), Qt::Key_Backspace);
    EXPECT_EQ(card->hintLabel()->text(), typeHint);
    QTest::keyClicks(&field(), QStringLiteral("3"));
    EXPECT_EQ(card->hintLabel()->text(), ownHint);

    // Without a remote ID of its own, no number is this computer's.
    hostStatus.setRemoteID(std::nullopt);
    // The host tells its observers at once, but the card may update on the next turn of the event
    // loop. The number typed before is then judged anew without another key.
    settle();
    EXPECT_TRUE(card->connectButton()->isEnabled());
    EXPECT_EQ(card->hintLabel()->text(), typeHint);
}

TEST_F(ConnectCardTest, ReturnConnectsOnceClearsTheFieldAndAsksForOneWindow) {
    QSignalSpy windows(card.get(), &ConnectCard::sessionStarted);
    QTest::keyClicks(&field(), QStringLiteral("987-654-321"));
    QTest::keyClick(&field(), Qt::Key_Return);
    // A second Return on the now empty field does nothing.
    QTest::keyClick(&field(), Qt::Key_Return);

    // Asserted, because the lines below index the first session.
    ASSERT_EQ(sessions.sessions.size(), 1);
    // The session gets the bare digits, without the hyphens typed or the spaces the field shows.
    EXPECT_EQ(sessions.sessions[0]->remoteID, "987654321");
    EXPECT_EQ(sessions.sessions[0]->name, std::nullopt);
    EXPECT_EQ(sessions.sessions[0]->starts, 1);
    ASSERT_EQ(windows.size(), 1);
    // The signal carries the session's ID, which lets its receiver find the session in the model.
    EXPECT_EQ(windows[0][0].toUuid(), model->sessionIDs().value(0));
    EXPECT_TRUE(field().text().isEmpty());
    EXPECT_FALSE(card->connectButton()->isEnabled());
    ASSERT_FALSE(model->recents().isEmpty());
    EXPECT_EQ(model->recents()[0].remoteID, "987654321");

    // The new recent shows in place of the note.
    settle();
    EXPECT_TRUE(card->recentsSection()->isVisibleTo(card.get()));
    EXPECT_FALSE(card->noteLabel()->isVisibleTo(card.get()));
}

TEST_F(ConnectCardTest, TheButtonConnectsLikeReturn) {
    // The same outcome as with Return: one session, one signal and an empty field.
    QSignalSpy windows(card.get(), &ConnectCard::sessionStarted);
    QTest::keyClicks(&field(), QStringLiteral("111222333"));
    QTest::mouseClick(card->connectButton(), Qt::LeftButton);
    EXPECT_EQ(sessions.sessions.size(), 1);
    EXPECT_EQ(windows.size(), 1);
    EXPECT_TRUE(field().text().isEmpty());
}

TEST_F(ConnectCardTest, TheNoteTellsWhoAcceptsSignedOutAndSignedIn) {
    // With no recent connections the note takes the place of their section.
    EXPECT_FALSE(card->recentsSection()->isVisibleTo(card.get()));
    EXPECT_TRUE(card->noteLabel()->isVisibleTo(card.get()));
    EXPECT_EQ(card->noteLabel()->text(), "La otra persona tendrá que aceptar la conexión en su equipo.");
    EXPECT_EQ(card->noteSymbol(), "hand.raised");

    // Signing in also runs the event loop once, so the card already shows the other note.
    signIn();
    EXPECT_EQ(card->noteLabel()->text(),
              "A tus equipos entras directamente. En los demás, la otra persona tendrá que aceptar.");
    EXPECT_EQ(card->noteSymbol(), "checkmark.shield");
}

TEST_F(ConnectCardTest, TheFieldTakesTheFocusWhenShownAndItsOutlineFollowsIt) {
    card->show();
    // A widget has the keyboard focus only in an active window, so the checks below depend on this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(card.get()));
    EXPECT_TRUE(field().hasFocus());
    EXPECT_EQ(field().outlineColor(), Brand::accent());
    EXPECT_EQ(field().outlineWidth(), RemoteIDField::kFocusedLineWidth);

    field().clearFocus();
    EXPECT_EQ(field().outlineWidth(), RemoteIDField::kLineWidth);
    EXPECT_NE(field().outlineColor(), Brand::accent());
    // The alpha is compared with a tolerance because a colour channel may be stored with less
    // precision than the product.
    EXPECT_NEAR(field().outlineColor().alphaF(), 0.85 * RemoteIDField::kLineOpacity, 0.02);
}

TEST_F(ConnectCardTest, SpeaksEnglishToAnEnglishUser) {
    // Kept so that it can be put back: the variable belongs to the process, and the tests that
    // follow expect Spanish.
    const QByteArray language = qgetenv("LANGUAGE");
    qputenv("LANGUAGE", "en");
    ConnectCard english(*model, hostStatus, clock);
    // Restored as soon as the card is built. The texts are still expected in English afterwards,
    // so they are fixed when the card is made.
    qputenv("LANGUAGE", language);
    EXPECT_EQ(english.hintLabel()->text(), "Type the 9-digit number shown on the other computer.");
    EXPECT_EQ(english.connectButton()->text(), "Connect");
}

}  // namespace
}  // namespace ov::app
