// The incoming-request panel answers the request it shows, and only when
// the user means it.
#include <QApplication>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "app/panels/incoming_view.hpp"
#include "tests/app/panels/panel_rig.hpp"
#include "tests/app/panels/x_keyboard.hpp"

namespace ov::app::testing {
namespace {

using namespace std::chrono_literals;

class IncomingPanel : public OnlinePanelsTest {
protected:
    // Looked up at every call, because a panel shown again has a new view and a kept pointer would
    // refer to the old one.
    IncomingView* view() { return viewOf<IncomingView>(rig.panels().incoming()); }
    bool panelShown() { return rig.panels().incoming().isVisible(); }
};

// Runs both answers through the same steps. Each case has request ids of its own, so a call
// recorded for the first cannot satisfy the second.
TEST_F(IncomingPanel, AnAnswerGoesToTheRequestShownAndTakesThePanelAway) {
    struct Case {
        const char* button;
        // A member pointer rather than a button: the view that holds the button exists only once
        // the case's request is shown.
        QPushButton* (IncomingView::*find)() const;
        std::string first;
        std::string second;
        std::string engineCall;
    };
    const Case cases[] = {
        {"Aceptar", &IncomingView::acceptButton, "s1", "s2", "accept s1"},
        {"Rechazar", &IncomingView::rejectButton, "s3", "s4",
         "reject s3: La otra persona ha rechazado la conexión"},
    };
    for (const Case& test : cases) {
        incoming(test.first, "ana@ejemplo.com");
        ASSERT_TRUE(panelShown()) << test.button;
        // A second request does not take the place of the one on screen.
        incoming(test.second, "intruso@ejemplo.com");
        EXPECT_EQ(view()->nameLabel()->text(), QStringLiteral("ana@ejemplo.com")) << test.button;

        QPushButton* button = (view()->*test.find)();
        EXPECT_EQ(button->text(), QString::fromUtf8(test.button));
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(rig.engineHost().called(test.engineCall)) << test.button;
        EXPECT_FALSE(rig.engineHost().called("accept " + test.second)) << test.button;
        // The second request was not kept waiting either: once the first is answered, nothing is
        // left to answer.
        EXPECT_FALSE(rig.host().incoming());
        EXPECT_TRUE(eventually([&] { return !panelShown(); })) << test.button;
    }
}

TEST_F(IncomingPanel, AnAcceptanceThatCannotBeGivenStaysOnThePanelWithWhy) {
    // Set before reconnecting, because the rig reads it at the moment it makes the new engine
    // host.
    rig.nextStartWaits = true;
    rig.host().reconnect();
    // The first host comes from SetUp and the second from the reconnection; from here on
    // engineHost() means the second.
    ASSERT_TRUE(eventually([&] { return rig.fakes.size() == 2; }));
    // A failed check must not leave the start waiting for ever.
    const auto releaseStart = qScopeGuard([&] { rig.fakes.at(1)->release(); });
    incoming("s1", "ana@ejemplo.com");
    ASSERT_TRUE(panelShown());
    EXPECT_FALSE(view()->answerFailureLabel()->isVisible());

    QTest::mouseClick(view()->acceptButton(), Qt::LeftButton);
    // The click reached the panel but could not become an answer, so the reason appears and the
    // request stays open.
    ASSERT_TRUE(eventually([&] { return view()->answerFailureLabel()->isVisible(); }));
    EXPECT_EQ(view()->answerFailureLabel()->text(),
              QStringLiteral("No se ha podido aceptar: este equipo aún no está conectado al servidor."));
    EXPECT_TRUE(panelShown());
    // The failure line appears in a window that already has its size, which must grow to give the
    // new text its room.
    expectRoomForEveryText(*rig.panels().incoming().window());

    // Once the engine host is online the line goes and the answer is given.
    rig.engineHost().release();
    // The line goes by itself when the host comes online, without another click.
    ASSERT_TRUE(eventually([&] { return !view()->answerFailureLabel()->isVisible(); }));
    QTest::mouseClick(view()->acceptButton(), Qt::LeftButton);
    EXPECT_TRUE(rig.engineHost().called("accept s1"));
    EXPECT_TRUE(eventually([&] { return !panelShown(); }));
}

TEST_F(IncomingPanel, AReturnTypedInAnotherWindowNeverAccepts) {
    QLineEdit other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QSignalSpy returns(&other, &QLineEdit::returnPressed);

    incoming("s1", "ana@ejemplo.com");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.panels().incoming().window()));
    // Shown without taking the keyboard from the window the user works in.
    EXPECT_EQ(QApplication::activeWindow(), &other);

    // The key is typed at the X server, so the keyboard focus decides which window gets it, as
    // with a real keyboard.
    ASSERT_TRUE(typeReturn(testXDisplay()));
    // Waits until the other window has the key. Without this the checks that nothing was accepted
    // could pass before the key had arrived anywhere.
    ASSERT_TRUE(eventually([&] { return returns.count() == 1; }));
    EXPECT_TRUE(rig.host().incoming());
    EXPECT_FALSE(rig.engineHost().called("accept s1"));
    EXPECT_TRUE(panelShown());

    // Once the panel has the keyboard, Return accepts.
    rig.panels().focusFirstVisible();
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig.panels().incoming().window()));
    ASSERT_TRUE(typeReturn(testXDisplay()));
    EXPECT_TRUE(eventually([&] { return rig.engineHost().called("accept s1"); }));
    // Still one: the second Return went to the panel alone.
    EXPECT_EQ(returns.count(), 1);
}

TEST_F(IncomingPanel, AnUnansweredRequestTakesThePanelAwayWhenItTimesOut) {
    incoming("s1", "ana@ejemplo.com");
    ASSERT_TRUE(panelShown());
    // One millisecond before the limit the panel must still be there, and the next one must
    // reject, which fixes the delay exactly.
    rig.clock.advance(HostService::incomingTimeoutDelay - 1ms);
    EXPECT_TRUE(panelShown());
    rig.clock.advance(1ms);
    // Running out of time gives the engine the same rejection, with the same reason, as pressing
    // the button.
    EXPECT_TRUE(rig.engineHost().called("reject s1: La otra persona ha rechazado la conexión"));
    EXPECT_FALSE(panelShown());
}

TEST_F(IncomingPanel, TheControlCheckboxIsTheLastingSetting) {
    incoming("s1", "ana@ejemplo.com");
    ASSERT_TRUE(view()->controlCheckBox()->isChecked());
    QTest::mouseClick(view()->controlCheckBox(), Qt::LeftButton);
    // One click has to reach three places: the service's state, the stored settings and the
    // running engine.
    EXPECT_FALSE(rig.host().allowControl());
    EXPECT_EQ(rig.settings.value(QStringLiteral("allowControl")), QVariant(false));
    EXPECT_TRUE(rig.engineHost().called("setControlAllowed false"));
    // Answers the first request, because a second one does not replace a request still on the
    // screen.
    QTest::mouseClick(view()->rejectButton(), Qt::LeftButton);

    // The next request starts from the stored choice.
    incoming("s2", "bea@ejemplo.com");
    EXPECT_FALSE(view()->controlCheckBox()->isChecked());
}

TEST_F(IncomingPanel, TheRequesterIsShownAsPlainTextAndCapped) {
    // The markup is 15 characters and the filler 300, so 315 arrive and at most 120 may be shown.
    // A label left to detect the format by itself could take the tags for rich text and hide them.
    const std::string label = "<b>Rechazar</b>" + std::string(300, 'x');
    incoming("s1", label);
    const QLabel* name = view()->nameLabel();
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_TRUE(name->text().startsWith(QStringLiteral("<b>Rechazar</b>xxx")));
    EXPECT_LE(name->text().size(), 120);
}

}  // namespace
}  // namespace ov::app::testing
