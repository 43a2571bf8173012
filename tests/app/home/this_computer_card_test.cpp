/*
 * Checks the card that shows this computer's number, its state pill and the switch for allowing
 * control. The fixture builds the card over a host status that tests set by hand; a test changes
 * that status or clicks, and then reads the widgets back. Two parameterised suites send host
 * states through the card, one for the pill and one for the reason of being offline. The copy
 * tests move the clock themselves, which lets them pin the icon's reset to the millisecond.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include "app/home/this_computer_card.hpp"
#include "app/theme/brand.hpp"
#include "app/theme/labels.hpp"
#include "app/theme/palette.hpp"
#include "app/theme/status_pill.hpp"
#include "tests/app/home/home_test_support.hpp"

namespace ov::app {
namespace {

using namespace std::chrono_literals;

class ThisComputerCardTest : public HomeTest {
protected:
    // The base setup runs first, because the card is built on the fixture's model.
    void SetUp() override {
        HomeTest::SetUp();
        card = std::make_unique<ThisComputerCard>(*model, hostStatus, clock);
        card->resize(330, 320);
    }

    std::unique_ptr<ThisComputerCard> card;
};

struct PillCase {
    HostState state;
    const char* text;
};

class PillTest : public ThisComputerCardTest, public ::testing::WithParamInterface<PillCase> {};

TEST_P(PillTest, EachHostStateHasItsPill) {
    hostStatus.setState(GetParam().state);
    settle();
    // The expected colour is worked out from the card's own palette, as the colour of a state can
    // depend on it; the text is compared with a literal.
    const HostPill expected = hostPill(GetParam().state, card->palette());
    EXPECT_EQ(card->statusPill()->text(), QString::fromUtf8(GetParam().text));
    EXPECT_EQ(card->statusPill()->color(), expected.color);
}

// Offline appears with and without a reason, and sharing with both values of its flag: neither
// changes the text of the pill.
INSTANTIATE_TEST_SUITE_P(
    States, PillTest,
    ::testing::Values(PillCase{HostState::starting(), "Conectando…"},
                      PillCase{HostState::online(), "Disponible"},
                      PillCase{HostState::offline(QStringLiteral("Reconectando…")), "Sin conexión"},
                      PillCase{HostState::offline(QString()), "Sin conexión"},
                      PillCase{HostState::sharing(QStringLiteral("ana"), true), "En sesión"},
                      PillCase{HostState::sharing(QStringLiteral("ana"), false), "En sesión"}));

// An offline host says why where the user looks, not only in the tray: in
// a line under the pill and in the pill's tooltip.
struct ReasonCase {
    // Becomes part of the test's name and of the screenshot's file name, so it must be unique and
    // made of letters, digits and underscores.
    const char* name;
    HostState state;
    // Without a value, the line has to be hidden.
    std::optional<QString> line;
    QString tooltip;
};

// GoogleTest finds this by argument-dependent lookup and prints the case by name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const ReasonCase& c, std::ostream* out) {
    *out << c.name;
}

class ReasonTest : public ThisComputerCardTest, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(ReasonTest, AnOfflineHostShowsWhyUnderItsPill) {
    const ReasonCase& c = GetParam();
    // Needed for isVisible() below, which is false for any child of a window that is not shown.
    card->show();
    // Each case starts from another offline reason. The cases without a line thus prove that an
    // old reason is taken away, not merely that none was ever set.
    hostStatus.setState(HostState::offline(QStringLiteral("Sin conexión con el servidor")));
    settle();
    hostStatus.setState(c.state);
    settle();
    QLabel* line = card->reasonLabel();
    EXPECT_EQ(line->isVisible(), c.line.has_value());
    if (c.line) {
        EXPECT_EQ(line->text(), *c.line);
        EXPECT_EQ(line->textFormat(), Qt::PlainText);
        // Both positions are mapped to the card, since the widgets may have different parents. The
        // pill's offset by its height is the first pixel below it, and the -1 lets the line start
        // right there: with a pill ending at 40, a line at 40 passes and one at 39 fails.
        EXPECT_GT(line->mapTo(card.get(), QPoint()).y(),
                  card->statusPill()->mapTo(card.get(), QPoint(0, card->statusPill()->height())).y() - 1)
            << "the line is not under the pill";
        screenshot(*card, QStringLiteral("this-computer-offline-") + QLatin1String(c.name));
    }
    EXPECT_EQ(card->statusPill()->toolTip(), c.tooltip);
}

// Qt shows a tooltip as rich text when it looks like markup. The "markup" case therefore expects
// its tooltip to have gone through plainToolTip(), while the label shows the tags as they are.
INSTANTIATE_TEST_SUITE_P(
    States, ReasonTest,
    ::testing::Values(ReasonCase{"keychain",
                                 HostState::offline(QStringLiteral("El llavero no está disponible")),
                                 QStringLiteral("El llavero no está disponible"),
                                 QStringLiteral("Sin conexión: El llavero no está disponible")},
                      ReasonCase{"markup", HostState::offline(QStringLiteral("<b>caído</b>")),
                                 QStringLiteral("<b>caído</b>"),
                                 plainToolTip(QStringLiteral("Sin conexión: <b>caído</b>"))},
                      ReasonCase{"no_reason", HostState::offline(QString()), std::nullopt, QString()},
                      ReasonCase{"online", HostState::online(), std::nullopt, QString()},
                      ReasonCase{"starting", HostState::starting(), std::nullopt, QString()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostPillColours, FollowTheBrandAndTheSecondaryColour) {
    const QPalette palette = paletteFor(Appearance::Light);
    EXPECT_EQ(hostPill(HostState::online(), palette).color, Brand::online());
    EXPECT_EQ(hostPill(HostState::offline(QStringLiteral("x")), palette).color, Brand::signal());
    EXPECT_EQ(hostPill(HostState::sharing({}, true), palette).color, Brand::accent());
    const QColor starting = hostPill(HostState::starting(), palette).color;
    // rgb() leaves the alpha out, so the fading to 60 % is checked by itself on the next line,
    // with a tolerance for the rounding of stored colour channels.
    EXPECT_EQ(starting.rgb(), secondaryColor(palette).rgb());
    EXPECT_NEAR(starting.alphaF(), secondaryColor(palette).alphaF() * 0.6, 0.01);
}

TEST_F(ThisComputerCardTest, WithoutARemoteIDShowsDotsAndCannotCopy) {
    // A known text on the clipboard makes an unwanted copy visible.
    QApplication::clipboard()->setText(QStringLiteral("antes"));
    hostStatus.setRemoteID(std::nullopt);
    settle();
    EXPECT_EQ(card->numberLabel()->text(), QString::fromUtf8("··· ··· ···"));
    EXPECT_FALSE(card->copyButton()->isEnabled());
    // Called directly because a disabled button takes no clicks: the method itself must do nothing
    // without an ID.
    card->copyRemoteID();
    EXPECT_EQ(QApplication::clipboard()->text(), "antes");
    EXPECT_FALSE(card->copied());

    hostStatus.setRemoteID(QStringLiteral("123456789"));
    settle();
    EXPECT_EQ(card->numberLabel()->text(), "123 456 789");
    EXPECT_TRUE(card->copyButton()->isEnabled());
}

// The copy button shows only an icon; a screen reader reads its name.
TEST_F(ThisComputerCardTest, TheCopyButtonIsNamedForAScreenReader) {
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(card->copyButton());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), "Copiar el número");
}

TEST_F(ThisComputerCardTest, CopyPutsTheStoredIDOnTheClipboardAndTheIconComesBackAfterItsTime) {
    // Shown grouped, copied as stored, character for character.
    hostStatus.setRemoteID(QStringLiteral("12-3456789"));
    settle();
    // The hyphen is dropped for display and the nine digits are grouped by three.
    EXPECT_EQ(card->numberLabel()->text(), "123 456 789");

    // Counting from this press, its reset is due at 1500 ms. The second press at 1000 ms sets one
    // for 2500 ms, and the third at 2000 ms one for 3500 ms. The check therefore ends at 1500 ms,
    // and after the third press at 2500 ms.
    QTest::mouseClick(card->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), "12-3456789");
    EXPECT_EQ(card->copySymbol(), "checkmark");

    // A second press 1 s later: the first one's time still ends it.
    clock.advance(1000ms);
    QTest::mouseClick(card->copyButton(), Qt::LeftButton);
    clock.advance(499ms);
    EXPECT_EQ(card->copySymbol(), "checkmark");
    clock.advance(1ms);
    EXPECT_EQ(card->copySymbol(), "doc.on.doc");
    EXPECT_FALSE(card->copied());

    // Each press has its own reset: a press 0.5 s before the second's
    // reset shows its check for 0.5 s only.
    clock.advance(500ms);
    QTest::mouseClick(card->copyButton(), Qt::LeftButton);
    EXPECT_TRUE(card->copied());
    clock.advance(499ms);
    EXPECT_TRUE(card->copied());
    clock.advance(1ms);
    EXPECT_FALSE(card->copied());
    clock.advance(1000ms);
    EXPECT_FALSE(card->copied());
    // The third press's own reset has run by now, at 3500 ms, and no timer is left over.
    EXPECT_EQ(clock.activeTimers(), 0u);
}

// The fixture starts signed out. The second text is expected directly after signIn(), with no
// settle() in between.
TEST_F(ThisComputerCardTest, TheExplanationFollowsTheAccount) {
    EXPECT_EQ(card->explanationLabel()->text(),
              "Da este número a quien quieras que se conecte. Tendrás que aceptar cada conexión.");
    signIn();
    EXPECT_EQ(card->explanationLabel()->text(),
              "Quien tenga este número puede pedir conexión. Tú decides si aceptas.");
}

TEST_F(ThisComputerCardTest, TheSwitchWritesTheHostAndFollowsChangesMadeElsewhere) {
    // Offline on purpose: the switch must work without a connection.
    hostStatus.setState(HostState::offline(QStringLiteral("Sin red")));
    settle();
    ASSERT_TRUE(card->allowControlSwitch()->isChecked());
    QTest::mouseClick(card->allowControlSwitch(), Qt::LeftButton);
    EXPECT_EQ(hostStatus.allowControlWrites, std::vector<bool>{false});
    EXPECT_FALSE(hostStatus.allowControl());

    // The settings window turns it back on: the switch moves, nothing is written.
    hostStatus.changeAllowControl(true);
    settle();
    EXPECT_TRUE(card->allowControlSwitch()->isChecked());
    // Still the one write from the click. If following a change wrote it back, the list would have
    // a second entry.
    EXPECT_EQ(hostStatus.allowControlWrites.size(), 1u);
}

TEST_F(ThisComputerCardTest, InATallCardTheSwitchSitsAtTheBottom) {
    card->resize(330, 600);
    card->show();
    settle();
    // geometry() is relative to the parent widget, so mapping it from content() is right only
    // while the switch and the number label are direct children of the content.
    const QRect switchArea = card->allowControlSwitch()->geometry();
    const QWidget* content = card->content();
    // The switch may end at most 4 pixels above the bottom padding, while the number stays within
    // the top 100 pixels; the extra height has to go between them.
    EXPECT_GE(content->mapTo(card.get(), switchArea.bottomLeft()).y(), 600 - ThisComputerCard::kPadding - 4);
    EXPECT_LE(content->mapTo(card.get(), card->numberLabel()->geometry().topLeft()).y(), 100);
}

}  // namespace
}  // namespace ov::app
