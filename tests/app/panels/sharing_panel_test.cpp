// The sharing panel tells who is viewing and how, gives and takes control
// and ends the session, all through the host service.
#include <QTest>

#include <gtest/gtest.h>

#include "app/panels/sharing_view.hpp"
#include "tests/app/panels/panel_rig.hpp"

namespace ov::app::testing {
namespace {

using namespace Qt::StringLiterals;

// Drives the sharing panel from both ends: engine callbacks announce a viewer's arrival and
// departure, and mouse clicks on the view must reach the host and, through it, the engine. Each
// test starts with a request from "s1" already accepted but not yet connected, so it calls
// connected() itself, choosing a direct or a relayed connection. Labels and tooltips that may
// settle later are awaited with eventually(), while calls to the engine are checked straight after
// the click.
class SharingPanel : public OnlinePanelsTest {
protected:
    void SetUp() override {
        OnlinePanelsTest::SetUp();
        // A fatal assertion in the base set-up returns only from that function, so without this
        // check the request would be sent to a half-prepared rig.
        if (HasFatalFailure()) return;
        // The viewer's label comes from its request.
        incoming("s1", "ana@ejemplo.com");
        rig.host().accept();
    }

    SharingView* view() { return viewOf<SharingView>(rig.panels().sharing()); }
};

TEST_F(SharingPanel, ShowsTheViewerTheConnectionAndTheCode) {
    struct Case {
        bool direct;
        const char* connection;
    };
    // Both kinds of connection run on one accepted request: each pass ends with the viewer's
    // departure, which hides the panel, so the second pass also proves that it comes back.
    for (const Case test : {Case{true, "Conexión directa"}, Case{false, "A través del servidor"}}) {
        connected(test.direct);
        ASSERT_TRUE(rig.panels().sharing().isVisible());
        ASSERT_TRUE(eventually([&] { return !view()->titleLabel()->text().isEmpty(); }));
        EXPECT_EQ(view()->titleLabel()->text(),
                  isolated(u"ana@ejemplo.com"_s) + u" está viendo este equipo"_s);
        EXPECT_EQ(view()->connectionLabel()->text(), QString::fromUtf8(test.connection));
        EXPECT_EQ(view()->codeLabel()->text(), QStringLiteral("123 456"));
        EXPECT_EQ(view()->securityRow()->toolTip(),
                  QStringLiteral(
                      "Cifrado de extremo a extremo. Quien se conecta ve el mismo código de seguridad."));
        // isVisibleTo() asks whether the row would show along with its view, so the answer does
        // not depend on the window being on screen.
        EXPECT_FALSE(view()->audioRow()->isVisibleTo(view()));
        rig.engine().onViewerDisconnected("s1", "bye");
        PanelRig::deliver();
        EXPECT_FALSE(rig.panels().sharing().isVisible());
    }
}

TEST_F(SharingPanel, TheToggleGivesAndTakesControl) {
    connected(true);
    QToolButton* toggle = view()->controlToggle();
    ASSERT_TRUE(toggle->isChecked());
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Quitar el control del ratón y teclado"));

    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(rig.host().allowControl());
    EXPECT_TRUE(rig.engineHost().called("setControlAllowed false"));
    // The tooltip names what the next click will do, not the present state: once control is taken
    // away it offers to allow it.
    EXPECT_TRUE(eventually(
        [&] { return toggle->toolTip() == QStringLiteral("Permitir control del ratón y teclado"); }));
    EXPECT_FALSE(toggle->isChecked());

    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(rig.host().allowControl());
    EXPECT_TRUE(rig.engineHost().called("setControlAllowed true"));
    EXPECT_TRUE(eventually(
        [&] { return toggle->toolTip() == QStringLiteral("Quitar el control del ratón y teclado"); }));

    // A change made elsewhere shows too.
    rig.host().setAllowControl(false);
    // Here the change goes from host to button, the reverse of the clicks above, so the toggle
    // must follow the host's state and not just its own clicks.
    EXPECT_TRUE(eventually([&] { return !toggle->isChecked(); }));
}

TEST_F(SharingPanel, DisconnectingEndsTheSessionThroughTheEngine) {
    connected(false);
    QTest::mouseClick(view()->disconnectButton(), Qt::LeftButton);
    // The click only asks the engine to end the session, giving the reason the viewer will get;
    // the panel waits for the engine's report.
    EXPECT_TRUE(rig.engineHost().called("disconnectViewer: La otra persona ha cerrado la sesión"));
    // The panel goes when the engine reports the end of the session.
    EXPECT_TRUE(rig.panels().sharing().isVisible());
    rig.engine().onViewerDisconnected("s1", "La otra persona ha cerrado la sesión");
    PanelRig::deliver();
    EXPECT_FALSE(rig.panels().sharing().isVisible());
}

}  // namespace
}  // namespace ov::app::testing

namespace ov::app::testing {
namespace {

// Runs the sharing panel in English, with the language chosen before the base set-up begins.
// Unlike SharingPanel it makes no request, so that the test can pick the viewer's label.
class SharingPanelInEnglish : public OnlinePanelsTest {
protected:
    void SetUp() override {
        qputenv("LANGUAGE", "en");
        OnlinePanelsTest::SetUp();
    }
    // The variable belongs to the whole process, so the Spanish set in main is put back for later
    // tests. GoogleTest calls this even after a fatal failure in the test.
    void TearDown() override { qputenv("LANGUAGE", "es"); }
};

TEST_F(SharingPanelInEnglish, TranslatesItsOwnTextsButNeverTheViewersName) {
    // A name that is also one of the program's own texts stays as the viewer gave it.
    incoming("s1", "Rechazar");
    rig.host().accept();
    connected(false);
    const auto* view = viewOf<SharingView>(rig.panels().sharing());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->titleLabel()->text(), isolated(u"Rechazar"_s) + u" is viewing this computer"_s);
    EXPECT_EQ(view->connectionLabel()->text(), QStringLiteral("Through the server"));
    EXPECT_EQ(view->disconnectButton()->text(), QStringLiteral("Disconnect"));
    // The reason still travels in Spanish: the viewer's side translates it.
    QTest::mouseClick(view->disconnectButton(), Qt::LeftButton);
    EXPECT_TRUE(rig.engineHost().called("disconnectViewer: La otra persona ha cerrado la sesión"));
}

}  // namespace
}  // namespace ov::app::testing
