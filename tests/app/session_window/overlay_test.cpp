// The status overlay: which panel, texts and buttons each session state shows.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include "app/session_window/session_overlay.hpp"
#include "tests/kit/support/qstring_printer.hpp"

namespace ov::app {
namespace {

using State = ViewerSessionState;

// One row of the table. The state, the attempt and gaveUp go into overlayContent; the other fields
// are what the overlay must then show and ask for.
struct OverlayCase {
    const char* name;
    State state;
    // 0 stands for no reconnection under way and gives no reconnect line; from 1 on, the number
    // appears in that line.
    int attempt;
    // Turns the second button of the closed panel from "Volver a conectar" into "Reintentar".
    bool gaveUp;
    // When false, the test stops after checking that the overlay is hidden, so the lists below
    // stay empty.
    bool shown;
    // The texts of the visible labels, top to bottom.
    QStringList texts;
    QStringList buttons;
    // In the order of the buttons, because the test clicks them from first to last.
    std::vector<OverlayAction> actions;
};

// The visible texts and buttons of the overlay, in their order on screen.
QStringList visibleTexts(const SessionOverlay& overlay) {
    QStringList texts;
    // findChildren follows the order of the object tree, not positions on screen, so the two agree
    // as long as the overlay adds its labels from top to bottom.
    for (const QLabel* label : overlay.findChildren<QLabel*>()) {
        // isVisibleTo leaves out the labels of the panel that is not in use. A label with a pixmap
        // is a symbol and has no text to compare.
        if (label->isVisibleTo(&overlay) && label->pixmap().isNull()) texts.append(label->text());
    }
    return texts;
}

QList<QPushButton*> visibleButtons(const SessionOverlay& overlay) {
    QList<QPushButton*> buttons;
    for (QPushButton* button : overlay.findChildren<QPushButton*>()) {
        if (button->isVisibleTo(&overlay)) buttons.append(button);
    }
    return buttons;
}

class OverlayTable : public ::testing::TestWithParam<OverlayCase> {};

TEST_P(OverlayTable, ShowsTheTextsAndButtonsOfTheState) {
    const OverlayCase& row = GetParam();
    SessionOverlay overlay;
    overlay.resize(800, 500);
    overlay.show();
    // Shown first and presented afterwards, so for a connected state present() itself has to hide
    // the overlay.
    overlay.present(overlayContent(row.state, row.attempt, row.gaveUp));

    EXPECT_EQ(overlay.isVisible(), row.shown);
    if (!row.shown) return;
    EXPECT_EQ(visibleTexts(overlay), row.texts);
    const auto buttons = visibleButtons(overlay);
    QStringList titles;
    for (const QPushButton* button : buttons) titles.append(button->text());
    EXPECT_EQ(titles, row.buttons);

    // Each button asks for its own action.
    std::vector<OverlayAction> asked;
    QObject::connect(&overlay, &SessionOverlay::actionRequested,
                     [&](OverlayAction action) { asked.push_back(action); });
    // click() emits the signal before it returns, so the requests are recorded in button order and
    // can be compared at once.
    for (QPushButton* button : buttons) button->click();
    EXPECT_EQ(asked, row.actions);
}

// The whole line for attempt 1, to which an empty status text adds no second label.
const QString reconnecting1 = QStringLiteral("Se ha perdido la conexión. Reconectando… (intento 1)");
// Passed in as the reason of the closed state, and shown like any other reason; the gaveUp flag
// beside it in the table affects the button.
const QString gaveUp = QStringLiteral(
    "No se ha podido volver a conectar con el otro equipo. Comprueba que esté encendido y conectado a "
    "internet.");

// While connecting, the reconnect line comes before the state's own text, as the third attempt
// shows. Empty texts differ by panel: an empty status leaves no visible label, while an empty
// closing reason still leaves one visible label with no text, hence the list with one empty
// string.
INSTANTIATE_TEST_SUITE_P(
    States, OverlayTable,
    ::testing::Values(OverlayCase{"FirstConnection",
                                  State::connecting(QStringLiteral("Preparando…")),
                                  0,
                                  false,
                                  true,
                                  {QStringLiteral("Preparando…")},
                                  {QStringLiteral("Cancelar")},
                                  {OverlayAction::cancel}},
                      OverlayCase{"ConnectingWithoutText",
                                  State::connecting(QString()),
                                  0,
                                  false,
                                  true,
                                  {},
                                  {QStringLiteral("Cancelar")},
                                  {OverlayAction::cancel}},
                      OverlayCase{"FirstAttemptWithoutText",
                                  State::connecting(QString()),
                                  1,
                                  false,
                                  true,
                                  {reconnecting1},
                                  {QStringLiteral("Cancelar")},
                                  {OverlayAction::cancel}},
                      OverlayCase{"ThirdAttemptWithItsText",
                                  State::connecting(QStringLiteral("Sin relé")),
                                  3,
                                  false,
                                  true,
                                  {QStringLiteral("Se ha perdido la conexión. Reconectando… (intento 3)"),
                                   QStringLiteral("Sin relé")},
                                  {QStringLiteral("Cancelar")},
                                  {OverlayAction::cancel}},
                      OverlayCase{"ConnectedDirect", State::connected(true), 0, false, false, {}, {}, {}},
                      OverlayCase{"ConnectedRelayed", State::connected(false), 0, false, false, {}, {}, {}},
                      OverlayCase{"ClosedByTheOtherSide",
                                  State::closed(QStringLiteral("El otro equipo ha cerrado la sesión")),
                                  0,
                                  false,
                                  true,
                                  {QStringLiteral("El otro equipo ha cerrado la sesión")},
                                  {QStringLiteral("Cerrar"), QStringLiteral("Volver a conectar")},
                                  {OverlayAction::close, OverlayAction::reconnect}},
                      OverlayCase{"GaveUp",
                                  State::closed(gaveUp),
                                  0,
                                  true,
                                  true,
                                  {gaveUp},
                                  {QStringLiteral("Cerrar"), QStringLiteral("Reintentar")},
                                  {OverlayAction::close, OverlayAction::retry}},
                      OverlayCase{"ClosedWithoutReason",
                                  State::closed(QString()),
                                  0,
                                  false,
                                  true,
                                  {QString()},
                                  {QStringLiteral("Cerrar"), QStringLiteral("Volver a conectar")},
                                  {OverlayAction::close, OverlayAction::reconnect}}),
    [](const auto& info) { return std::string(info.param.name); });

// One overlay goes from closed to connecting, so the symbol of the first panel must be gone once
// the second is presented.
TEST(Overlay, TheClosedPanelShowsItsSymbolAndTheConnectingPanelItsSpinner) {
    SessionOverlay overlay;
    overlay.show();
    const auto symbolShown = [&] {
        for (const QLabel* label : overlay.findChildren<QLabel*>()) {
            // Both conditions are needed: a label of the hidden panel may still hold its pixmap.
            if (!label->pixmap().isNull() && label->isVisibleTo(&overlay)) return true;
        }
        return false;
    };
    overlay.present(overlayContent(State::closed(QString()), 0, false));
    EXPECT_TRUE(symbolShown());
    overlay.present(overlayContent(State::connecting(QString()), 0, false));
    EXPECT_FALSE(symbolShown());
}

TEST(Overlay, ALongReasonWrapsWithinItsWidth) {
    SessionOverlay overlay;
    overlay.resize(1200, 700);
    overlay.show();
    // 25 characters repeated 12 times make 300, with spaces at which the text can wrap.
    const QString reason = QStringLiteral("No se ha podido conectar ").repeated(12);
    overlay.present(overlayContent(State::closed(reason), 0, false));
    // The label is looked up by its exact text, so a reason that was trimmed or shortened would
    // not be found.
    const auto texts = overlay.findChildren<QLabel*>();
    const auto found =
        std::find_if(texts.begin(), texts.end(), [&](QLabel* l) { return l->text() == reason; });
    ASSERT_NE(found, texts.end());
    EXPECT_LE((*found)->width(), SessionOverlay::kTextWidth);
    // More than twice the font's height cannot be a single line.
    EXPECT_GT((*found)->height(), 2 * (*found)->fontMetrics().height())
        << "the text wraps onto several lines";
}

// A text a little wider than the text width: two lines, each drawn whole
// and centred, in either panel.
struct WrappedTextCase {
    // Used both as the end of the test's name and as the printed form of the parameter.
    const char* name;
    State state;
};

void PrintTo(const WrappedTextCase& c, std::ostream* out) {
    *out << c.name;
}

class WrappedText : public ::testing::TestWithParam<WrappedTextCase> {};

// Works out the height the wrapped text needs from the font's metrics and compares it with the
// room the label really got, so a label sized for one line fails even though its text is complete.
TEST_P(WrappedText, EveryLineIsShownWholeAndCentred) {
    SessionOverlay overlay;
    overlay.resize(1200, 700);
    overlay.show();
    overlay.present(overlayContent(GetParam().state, 0, false));
    // Runs the pending layout requests; before that, the label's size may still be the one it had
    // without the text.
    QCoreApplication::processEvents();
    // The text is optional in the content. Without one, the empty string would match some other
    // label or none, and the width check below would stop the test.
    const QString text = overlay.content().text.value_or(QString());
    QLabel* label = nullptr;
    for (QLabel* candidate : overlay.findChildren<QLabel*>()) {
        if (candidate->text() == text) label = candidate;
    }
    ASSERT_NE(label, nullptr);
    // A precondition of the case: with a font in which the text fits on one line, the checks below
    // would say nothing about wrapping.
    ASSERT_GT(label->fontMetrics().horizontalAdvance(text), SessionOverlay::kTextWidth)
        << "the text is meant to wrap";

    // Measures the text wrapped to the label's real width. The height of 10000 just leaves ample
    // room, and the rectangle that comes back has the height the lines take.
    const QRect drawn = label->fontMetrics().boundingRect(QRect(0, 0, label->contentsRect().width(), 10000),
                                                          Qt::TextWordWrap | Qt::AlignHCenter, text);
    EXPECT_GE(drawn.height(), 2 * label->fontMetrics().lineSpacing()) << "the text wraps onto two lines";
    EXPECT_GE(label->contentsRect().height(), drawn.height()) << "lines are cut off";
    EXPECT_LE(label->width(), SessionOverlay::kTextWidth);
    EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
    // The label may sit inside nested widgets, so its centre is turned into the overlay's
    // coordinates before the two are compared.
    const int labelCentre = label->mapTo(&overlay, label->rect().center()).x();
    // One pixel is allowed for whole-number rounding: the centre of a 1200 pixel wide overlay is
    // 599, and an odd label width cannot be halved evenly.
    EXPECT_LE(std::abs(labelCentre - overlay.rect().center().x()), 1) << "the text is not centred";
}

const QString timedOut =
    QStringLiteral("read message length: connection timed out: no packet from the peer for 20000 ms");

// The same text goes through the closed panel as a reason and through the connecting panel as a
// status, so both labels must wrap alike.
INSTANTIATE_TEST_SUITE_P(Panels, WrappedText,
                         ::testing::Values(WrappedTextCase{"Reason", State::closed(timedOut)},
                                           WrappedTextCase{"Status", State::connecting(timedOut)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Overlay, AShortStatusTextShowsWholeOnOneLineAfterTheTextBefore) {
    SessionOverlay overlay;
    overlay.resize(640, 420);
    overlay.show();
    const QString status = QStringLiteral("Esperando al otro equipo…");
    // A longer text comes first, so a size left over from it would show up when the shorter one
    // takes its place.
    overlay.present(
        overlayContent(State::connecting(QStringLiteral("Esperando a que acepten la conexión…")), 1, false));
    // Lets the first text be laid out before it is replaced; without this, the second would be the
    // first one ever measured.
    QCoreApplication::processEvents();
    overlay.present(overlayContent(State::connecting(status), 1, false));
    QCoreApplication::processEvents();
    const auto texts = overlay.findChildren<QLabel*>();
    const auto found =
        std::find_if(texts.begin(), texts.end(), [&](QLabel* l) { return l->text() == status; });
    ASSERT_NE(found, texts.end());
    // The label must be at least as wide as the text on one line.
    EXPECT_GE((*found)->width(), (*found)->fontMetrics().horizontalAdvance(status)) << "the text wraps";
    // heightForWidth gives the height the label needs at the width it has, so a smaller one would
    // cut the text.
    EXPECT_GE((*found)->height(), (*found)->heightForWidth((*found)->width())) << "the text is cut off";
}

TEST(Overlay, TextsAreShownAsPlainText) {
    SessionOverlay overlay;
    overlay.show();
    // With Qt's automatic format this reason would count as rich text, and the tags would vanish
    // from the screen.
    const QString reason = QStringLiteral("<b>hola</b>");
    overlay.present(overlayContent(State::closed(reason), 0, false));
    for (const QLabel* label : overlay.findChildren<QLabel*>()) {
        if (label->text() == reason) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
}

TEST(Overlay, ButtonsAndTheReconnectLineReadInEnglish) {
    // The reconnect line is written when overlayContent runs, so English is needed for these two
    // calls and the result can be compared later.
    qputenv("LANGUAGE", "en");
    const auto content = overlayContent(State::connecting(QString()), 2, false);
    const auto closed = overlayContent(State::closed(QString()), 0, true);
    qputenv("LANGUAGE", "es");
    EXPECT_EQ(content.reconnectLine, QStringLiteral("Lost the connection. Reconnecting… (attempt 2)"));
    // The content holds actions, not button titles. buttonTitle translates when it is called, so
    // the language is switched again for these checks.
    qputenv("LANGUAGE", "en");
    EXPECT_EQ(buttonTitle(OverlayAction::retry), QStringLiteral("Try Again"));
    EXPECT_EQ(buttonTitle(closed.actions.front()), QStringLiteral("Close"));
    // LANGUAGE belongs to the whole process, and the tables above compare Spanish texts, so it
    // must not stay English.
    qputenv("LANGUAGE", "es");
}

}  // namespace
}  // namespace ov::app
