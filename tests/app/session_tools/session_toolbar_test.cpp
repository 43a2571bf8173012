// The session toolbar over a session that the fake engine drives: which
// controls show, which are enabled and what their tips say, and what each
// one asks of the session.

#include "app/session_tools/session_toolbar.hpp"
#include "screenshots.hpp"
#include "tools_rig.hpp"

#include <QAccessible>
#include <QMenu>
#include <QToolButton>

#include <ostream>

namespace ov::app {
namespace {

using namespace Qt::StringLiterals;
using testing::HostOffers;

// Ids start at 11: a count of 2 gives displays 11 and 12, named "Monitor 1" and "Monitor 2". A
// count of 0 gives an empty list.
std::vector<bindings::DisplayInfo> displays(int count) {
    std::vector<bindings::DisplayInfo> made;
    for (int n = 1; n <= count; ++n) {
        made.push_back({static_cast<std::uint32_t>(10 + n), "Monitor " + std::to_string(n), 1920, 1080});
    }
    return made;
}

class SessionToolbarTest : public testing::ToolsRig {
protected:
    // Can be called again within a test. The old toolbar goes first because it holds a reference
    // to the session, and toolbar actions fetched before the call must be fetched again after it.
    void open(HostOffers offers = {}) {
        toolbar.reset();
        connect(std::move(offers));
        // The callback that the toolbar gets for closing the session only counts here.
        toolbar = std::make_unique<SessionToolbar>(*session, [this] { ++closes; });
        settle();
    }

    // The toolbar refers to the session, so it goes before the rig is torn down.
    void TearDown() override {
        toolbar.reset();
        ToolsRig::TearDown();
    }

    std::unique_ptr<SessionToolbar> toolbar;
    int closes = 0;
};

// The fields up to `displays` are what the host offers and the user chose; the others are what the
// toolbar must make of it. The table below fills them by position, so a new field has to go into
// every case at the same place.
struct ControlsCase {
    const char* name;
    bool controlAllowed;
    bool controlling;
    bool canBrowse;
    bool canPlayAudio;
    bool audioOn;
    int displays;
    // What the toolbar shows.
    bool ctrlAltDeleteEnabled;
    bool controlEnabled;
    QString controlTip;
    bool filesEnabled;
    QString filesTip;
    bool soundShown;
    // Read back from the action's "symbol" property, where the toolbar keeps the name of the
    // picture it shows.
    QString soundSymbol;
    QString soundTip;
    std::size_t displayToggles;
};

void PrintTo(const ControlsCase& with, std::ostream* out) {
    *out << with.name;
}

class SessionControls : public SessionToolbarTest, public ::testing::WithParamInterface<ControlsCase> {};

TEST_P(SessionControls, FollowWhatTheHostAllowsAndWhatTheUserChose) {
    const ControlsCase& with = GetParam();
    open(testing::sharing(with.canBrowse, with.canPlayAudio));
    host([&](bindings::ViewerDelegate& engine) {
        engine.onControlAllowed(with.controlAllowed);
        // 11 is the first id that displays() hands out. With a count of 0 the list is empty and
        // the id matches nothing in it.
        engine.onDisplays(displays(with.displays), 11);
        // Without sound no audio event is sent at all, so those cases check the state the toolbar
        // starts from.
        if (with.audioOn) engine.onAudio(true, std::nullopt);
    });
    session->setControlling(with.controlling);
    settle();

    EXPECT_EQ(toolbar->ctrlAltDeleteAction()->isEnabled(), with.ctrlAltDeleteEnabled);
    EXPECT_EQ(toolbar->controlAction()->isEnabled(), with.controlEnabled);
    // The check follows the user's choice even when the host forbids control: in "viewOnly" the
    // action is checked and disabled at once.
    EXPECT_EQ(toolbar->controlAction()->isChecked(), with.controlling);
    EXPECT_EQ(toolbar->controlAction()->toolTip(), with.controlTip);
    EXPECT_EQ(toolbar->filesAction()->isEnabled(), with.filesEnabled);
    EXPECT_EQ(toolbar->filesAction()->toolTip(), with.filesTip);
    EXPECT_EQ(toolbar->soundAction()->isVisible(), with.soundShown);
    EXPECT_EQ(toolbar->soundAction()->property("symbol").toString(), with.soundSymbol);
    EXPECT_EQ(toolbar->soundAction()->toolTip(), with.soundTip);
    EXPECT_EQ(toolbar->displayToggles().size(), with.displayToggles);
    // Always there, always enabled.
    for (QAction* always : {toolbar->viewMenuAction(), toolbar->clipboardAction(), toolbar->statsAction(),
                            toolbar->disconnectAction()}) {
        EXPECT_TRUE(always->isVisible() && always->isEnabled()) << always->objectName().toStdString();
    }
}

// These tips are expected in more than one place, so a change of wording is made once here.
const QString kControlTip = u"Enviar tu ratón y teclado al otro equipo"_s;
const QString kViewOnlyTip = u"El otro equipo solo permite ver"_s;
const QString kFilesTip = u"Ver los archivos del otro equipo y descargarlos"_s;
const QString kNoFilesTip = u"El otro equipo no permite descargar sus archivos"_s;
const QString kMuteTip = u"Silenciar el sonido del otro equipo"_s;
const QString kHearTip = u"Oír el sonido del otro equipo"_s;

// Ctrl+Alt+Delete needs both the host's permission and the user's choice: "notControlling"
// disables it while the control action stays enabled. A single display gives no toggles, since
// there is nothing to switch to, while two give 2 and three give 3. Sound that is offered but not
// playing is shown with the slashed speaker; where it is not offered, the action is hidden.
INSTANTIATE_TEST_SUITE_P(
    Hosts, SessionControls,
    ::testing::Values(ControlsCase{"everything", true, true, true, true, true, 2, true, true, kControlTip,
                                   true, kFilesTip, true, u"speaker.wave.2"_s, kMuteTip, 2},
                      ControlsCase{"viewOnly", false, true, false, false, false, 1, false, false,
                                   kViewOnlyTip, false, kNoFilesTip, false, u"speaker.slash"_s, kHearTip, 0},
                      ControlsCase{"notControlling", true, false, true, true, false, 0, false, true,
                                   kControlTip, true, kFilesTip, true, u"speaker.slash"_s, kHearTip, 0},
                      ControlsCase{"viewOnlyNotControlling", false, false, false, true, false, 3, false,
                                   false, kViewOnlyTip, false, kNoFilesTip, true, u"speaker.slash"_s,
                                   kHearTip, 3}),
    [](const ::testing::TestParamInfo<ControlsCase>& info) { return std::string(info.param.name); });

TEST_F(SessionToolbarTest, TheStatusGroupShowsOnlyWhileConnected) {
    open();
    EXPECT_TRUE(toolbar->statusGroupAction()->isVisible());
    host([](bindings::ViewerDelegate& engine) { engine.onClosed("Sesión terminada por el otro equipo"); });
    // Makes sure that the session really closed, so that the hidden group below has that cause.
    ASSERT_TRUE(session->state().isClosed());
    EXPECT_FALSE(toolbar->statusGroupAction()->isVisible());
    // The controls stay, each with its own flag.
    EXPECT_TRUE(toolbar->disconnectAction()->isVisible());
}

TEST_F(SessionToolbarTest, DisplayTogglesNameTheHostsDisplaysAndSwitchOnlyWhenTheHostDoes) {
    open();
    host([](bindings::ViewerDelegate& engine) {
        engine.onDisplays({{11, "Principal", 2560, 1440}, {12, "<b>Proyector</b> & co", 1920, 1080}}, 11);
    });
    const std::vector<QAction*>& toggles = toolbar->displayToggles();
    ASSERT_EQ(toggles.size(), 2U);
    EXPECT_EQ(toggles[0]->text(), u"Pantalla 1"_s);
    EXPECT_EQ(toggles[1]->text(), u"Pantalla 2"_s);
    EXPECT_EQ(testing::tipText(toggles[0]->toolTip()), u"Principal"_s);
    // The name looks like markup but has to come back literally, with its tags and ampersand as
    // text.
    EXPECT_EQ(testing::tipText(toggles[1]->toolTip()), u"<b>Proyector</b> & co"_s);
    EXPECT_TRUE(toggles[0]->isChecked());

    // The display already shown: it stays on and nothing is asked.
    toggles[0]->trigger();
    settle();
    EXPECT_TRUE(toggles[0]->isChecked());
    EXPECT_TRUE(engine().displayRequests.empty());

    // Another display is asked for; the toggles follow the host's answer.
    toggles[1]->trigger();
    settle();
    EXPECT_EQ(engine().displayRequests, std::vector<std::uint32_t>{12});
    // Triggering a checkable action changes its check by itself, so the toolbar has to put the old
    // state back until the host reports the switch.
    EXPECT_TRUE(toggles[0]->isChecked());
    EXPECT_FALSE(toggles[1]->isChecked());
    // This is the host's answer: the same two displays, now with 12 as the current one.
    host([](bindings::ViewerDelegate& engine) {
        engine.onDisplays({{11, "Principal", 2560, 1440}, {12, "Proyector", 1920, 1080}}, 12);
    });
    ASSERT_EQ(toolbar->displayToggles().size(), 2U);
    EXPECT_FALSE(toolbar->displayToggles()[0]->isChecked());
    EXPECT_TRUE(toolbar->displayToggles()[1]->isChecked());
}

// A new list costs the window only what changed: the toggles already there
// are kept, each for the display now at its place.
TEST_F(SessionToolbarTest, ANewDisplaysListKeepsTheTogglesThereAndEachActsOnItsNewDisplay) {
    open();
    host([](bindings::ViewerDelegate& engine) { engine.onDisplays(displays(3), 11); });
    // A copy, not a reference: the toolbar's own list changes with the next displays, and these
    // pointers are compared with the later ones.
    const std::vector<QAction*> first = toolbar->displayToggles();
    ASSERT_EQ(first.size(), 3U);

    // The list shrinks from three to two and both ids are new, so a toggle that remembered its old
    // display would show in the checks below.
    host([](bindings::ViewerDelegate& engine) {
        engine.onDisplays({{21, "Principal", 2560, 1440}, {22, "Proyector", 1920, 1080}}, 22);
    });
    const std::vector<QAction*> second = toolbar->displayToggles();
    ASSERT_EQ(second.size(), 2U);
    // Compares the pointers: the very same action must be kept, not an equal one made anew.
    EXPECT_EQ(second[0], first[0]);
    EXPECT_EQ(second[1], first[1]);
    EXPECT_EQ(testing::tipText(second[0]->toolTip()), u"Principal"_s);
    EXPECT_EQ(testing::tipText(second[1]->toolTip()), u"Proyector"_s);
    EXPECT_FALSE(second[0]->isChecked());
    EXPECT_TRUE(second[1]->isChecked());
    second[0]->trigger();
    // This toggle was made for display 11 and must now ask for 21.
    EXPECT_EQ(engine().displayRequests, std::vector<std::uint32_t>{21});

    host([](bindings::ViewerDelegate& engine) { engine.onDisplays(displays(4), 12); });
    const std::vector<QAction*> third = toolbar->displayToggles();
    ASSERT_EQ(third.size(), 4U);
    // The list has grown from two to four. The second toggle has lived through both changes and
    // now stands for display 12.
    EXPECT_EQ(third[1], first[1]);
    // In their order, before the view menu.
    QList<QAction*> shown = toolbar->actions();
    const qsizetype start = shown.indexOf(third[0]);
    ASSERT_GE(start, 0);
    for (std::size_t k = 0; k < third.size(); ++k) {
        // value() gives null past the end of the list, so a missing toggle fails the comparison
        // instead of reading out of range.
        EXPECT_EQ(shown.value(start + static_cast<qsizetype>(k)), third[k]) << k;
        EXPECT_EQ(third[k]->text(), u"Pantalla %1"_s.arg(k + 1));
    }
    // Four toggles fill the places from start to start + 3, so the view menu has to come right
    // after them.
    EXPECT_EQ(shown.value(start + 4), toolbar->viewMenuAction());
    EXPECT_TRUE(third[1]->isChecked());
    third[3]->trigger();
    // The fourth display has id 10 + 4 = 14. The 21 is still there from the earlier trigger.
    EXPECT_EQ(engine().displayRequests, (std::vector<std::uint32_t>{21, 14}));
}

TEST_F(SessionToolbarTest, SoundShowsPlayingOnlyOnceTheHostPlaysAndStopsAtOnce) {
    open(testing::sharing(false, true));
    ASSERT_TRUE(toolbar->soundAction()->isVisible());
    toolbar->soundAction()->trigger();
    settle();
    EXPECT_EQ(engine().audioRequests, std::vector<bool>{true});
    // The request has gone out, but the host has not said that it plays. The toolbar has to undo
    // the check that the trigger made.
    EXPECT_FALSE(toolbar->soundAction()->isChecked());
    EXPECT_EQ(toolbar->soundAction()->property("symbol").toString(), u"speaker.slash"_s);

    host([](bindings::ViewerDelegate& engine) { engine.onAudio(true, std::nullopt); });
    EXPECT_TRUE(toolbar->soundAction()->isChecked());
    EXPECT_EQ(toolbar->soundAction()->property("symbol").toString(), u"speaker.wave.2"_s);
    EXPECT_EQ(toolbar->soundAction()->toolTip(), kMuteTip);

    toolbar->soundAction()->trigger();
    settle();
    EXPECT_EQ(engine().audioRequests, (std::vector<bool>{true, false}));
    // No answer from the host comes between the trigger and this check: stopping shows straight
    // away, while starting waits for the host.
    EXPECT_EQ(toolbar->soundAction()->property("symbol").toString(), u"speaker.slash"_s);
    EXPECT_EQ(toolbar->soundAction()->toolTip(), kHearTip);
}

TEST_F(SessionToolbarTest, ControlsActOnTheSession) {
    open();
    // Ctrl+Alt+Delete stays disabled until the host allows control, and a disabled action ignores
    // trigger().
    host([](bindings::ViewerDelegate& engine) { engine.onControlAllowed(true); });

    toolbar->ctrlAltDeleteAction()->trigger();
    // Six inputs fit three keys, each pressed and released.
    EXPECT_EQ(engine().inputs.size(), 6U);

    // Control and clipboard sharing start switched on and the statistics switched off, so one
    // trigger turns the first two off and the last one on. The session changes at once, while the
    // toolbar's own state is read only after settling.
    toolbar->controlAction()->trigger();
    EXPECT_FALSE(session->controlling());
    settle();
    EXPECT_FALSE(toolbar->ctrlAltDeleteAction()->isEnabled());

    toolbar->clipboardAction()->trigger();
    EXPECT_FALSE(session->shareClipboard());
    toolbar->statsAction()->trigger();
    EXPECT_TRUE(session->showStats());
    settle();
    EXPECT_FALSE(toolbar->clipboardAction()->isChecked());
    EXPECT_TRUE(toolbar->statsAction()->isChecked());

    toolbar->realSizeModeAction()->trigger();
    EXPECT_EQ(session->viewMode(), ViewMode::realSize);
    settle();
    EXPECT_TRUE(toolbar->realSizeModeAction()->isChecked());
    // The view modes exclude each other, so choosing one has to clear the other.
    EXPECT_FALSE(toolbar->fitModeAction()->isChecked());

    toolbar->disconnectAction()->trigger();
    // The toolbar hands the request to its callback, once for one trigger.
    EXPECT_EQ(closes, 1);
}

TEST_F(SessionToolbarTest, ATogglePressedByAScreenReaderActsOnTheSession) {
    open();
    // Assistive tools work on the button that the toolbar made for the action, not on the action
    // itself.
    auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(toolbar->statsAction()));
    ASSERT_NE(button, nullptr);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_TRUE(accessible && accessible->actionInterface());
    ASSERT_TRUE(
        accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));

    // Qt carries this out with the button's toggle(), which emits toggled but not clicked. A
    // toolbar that listened only for clicks would show the new check without changing the session.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(session->showStats());
    settle();
    EXPECT_TRUE(toolbar->statsAction()->isChecked());
    EXPECT_TRUE(button->isChecked());

    // A click still turns it over once.
    button->click();
    EXPECT_FALSE(session->showStats());
    settle();
    EXPECT_FALSE(button->isChecked());
}

TEST_F(SessionToolbarTest, FilesOpenTheBrowserOnlyWhenTheHostSharesThem) {
    open(testing::sharing(true, false));
    // The side where the host shares nothing is covered by the SessionControls cases, which expect
    // the action to be disabled.
    toolbar->filesAction()->trigger();
    EXPECT_TRUE(session->showFileBrowser());
    EXPECT_EQ(engine().browsed, std::vector<std::string>{""});
}

TEST_F(SessionToolbarTest, TheViewMenuOffersTheRemoteResolutionOnlyWhenTheHostAllowsIt) {
    open();
    EXPECT_FALSE(toolbar->resolutionMenuAction()->isVisible());
    // Opens a second session with a new toolbar, so the action is fetched again below.
    open(testing::resizable({{2560, 1440}}));
    EXPECT_TRUE(toolbar->resolutionMenuAction()->isVisible());
    QMenu* view = toolbar->viewMenuAction()->menu();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->actions().contains(toolbar->fitWindowAction()));
    EXPECT_EQ(toolbar->fitWindowAction()->text(), u"Ajustar la ventana a la pantalla remota"_s);

    // Puts the toolbar in its fullest state for the picture: control enabled, two display toggles
    // and sound playing.
    host([](bindings::ViewerDelegate& engine) {
        engine.onControlAllowed(true);
        engine.onDisplays(displays(2), 11);
        engine.onAudio(true, std::nullopt);
    });
    // A fixed width keeps the picture's layout from depending on the window, while the height is
    // the one the toolbar asks for.
    toolbar->resize(900, toolbar->sizeHint().height());
    testing::keepScreenshot(*toolbar, u"toolbar"_s);
    // popup() returns at once, where exec() would wait for a choice that nobody makes.
    view->popup({0, 0});
    testing::keepScreenshot(*view, u"toolbar-view-menu"_s);
    // Closes the popup before the toolbar that owns its action is destroyed.
    view->hide();
}

}  // namespace
}  // namespace ov::app
