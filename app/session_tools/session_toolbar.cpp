/*
 * Builds the session's toolbar and keeps it in step with the session. User actions go straight to
 * session operations; the session's notifications come back through the Resync, which runs sync()
 * once for a burst of them. sync() reads the values again and writes them to the controls with
 * signals blocked, so showing a value never acts on the session. Display toggles are the exception
 * in structure: their number changes with the host's displays, so rebuildDisplays() adjusts them
 * before sync() sets their checks.
 */
#include "app/session_tools/session_toolbar.hpp"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolButton>

#include "app/session_tools/display_number_icon.hpp"
#include "app/session_tools/remote_resolution_menu.hpp"
#include "app/session_tools/resync.hpp"
#include "app/theme/labels.hpp"
#include "app/theme/symbols.hpp"
#include "app/viewer/viewer_session.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {
namespace {

using kit::L;
using namespace Qt::StringLiterals;

// Sets a checkable control to the session's value without calling its action.
void showChecked(QAction* action, bool checked) {
    // setChecked() emits toggled when the state changes. For the sound control that would call
    // toggleAudio() and flip the very value being shown.
    const QSignalBlocker quiet(action);
    action->setChecked(checked);
}

}  // namespace

SessionToolbar::SessionToolbar(ViewerSession& session, std::function<void()> close, QWidget* parent)
    : QToolBar(parent), session_(session), resync_(new Resync(this, [this] { sync(); })) {
    setObjectName(u"sessionToolbar"_s);
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonIconOnly);

    statusGroup_ = new QWidget(this);
    statusGroup_->setObjectName(u"statusGroup"_s);
    statusRow_ = new QHBoxLayout(statusGroup_);
    statusRow_->setContentsMargins(6, 0, 6, 0);
    statusRow_->setSpacing(14);
    // A toolbar shows and hides an added widget through its action, not through the widget, so
    // sync() needs this one.
    statusAction_ = addWidget(statusGroup_);
    // The empty widget takes up the free width and pushes the controls added after it to the
    // trailing end.
    auto* spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(spacer);

    view_ = addControl(u"view"_s, u"Vista"_s, u"arrow.up.left.and.arrow.down.right"_s, false);
    view_->setToolTip(L(u"Cómo se ve la pantalla del otro equipo"_s));
    view_->setMenu(viewMenu());
    // The action has no handler of its own, so a press on the button opens the menu at once.
    if (auto* button = qobject_cast<QToolButton*>(widgetForAction(view_))) {
        button->setPopupMode(QToolButton::InstantPopup);
    }

    ctrlAltDelete_ = addControl(u"ctrlAltDelete"_s, u"Ctrl+Alt+Supr"_s, u"keyboard.badge.ellipsis"_s, false);
    ctrlAltDelete_->setToolTip(
        L(u"Enviar Ctrl+Alt+Supr al otro equipo (para iniciar sesión o desbloquear un Windows)"_s));
    connect(ctrlAltDelete_, &QAction::triggered, this, [this] { session_.sendCtrlAltDelete(); });

    control_ = addControl(u"control"_s, u"Controlar"_s, u"cursorarrow.rays"_s, true);
    // Toggles act on each change of their state, clicked or turned over by
    // a screen reader (which changes the state without triggering).
    connect(control_, &QAction::toggled, this, [this](bool on) { session_.setControlling(on); });

    files_ = addControl(u"files"_s, u"Archivos del otro equipo"_s, u"folder"_s, false);
    connect(files_, &QAction::triggered, this, [this] { session_.openFileBrowser(); });

    sound_ = addControl(u"sound"_s, u"Sonido"_s, u"speaker.slash"_s, true);
    // The new check state is left unused, since the session flips its own value. That makes it
    // essential that this runs for a user's change and not for sync().
    connect(sound_, &QAction::toggled, this, [this] {
        session_.toggleAudio();
        // The toggle shows the session's sound, which follows the engine.
        resync_->schedule();
    });

    clipboard_ = addControl(u"clipboard"_s, u"Portapapeles"_s, u"doc.on.clipboard"_s, true);
    clipboard_->setToolTip(L(u"Compartir el texto copiado entre los dos equipos"_s));
    connect(clipboard_, &QAction::toggled, this, [this](bool on) { session_.setShareClipboard(on); });

    stats_ = addControl(u"stats"_s, u"Calidad"_s, u"chart.bar.xaxis"_s, true);
    stats_->setToolTip(L(u"Mostrar fotogramas, ancho de banda y latencia"_s));
    connect(stats_, &QAction::toggled, this, [this](bool on) { session_.setShowStats(on); });

    disconnect_ = addControl(u"disconnect"_s, u"Desconectar"_s, u"xmark.circle"_s, false);
    disconnect_->setToolTip(L(u"Cerrar la sesión"_s));
    // An empty function is allowed and makes the control do nothing.
    connect(disconnect_, &QAction::triggered, this, [close = std::move(close)] {
        if (close) close();
    });

    resync_->follow(&session_, &ViewerSession::stateChanged, &ViewerSession::displayIDChanged,
                    &ViewerSession::viewModeChanged, &ViewerSession::canSetResolutionChanged,
                    &ViewerSession::controlAllowedChanged, &ViewerSession::controllingChanged,
                    &ViewerSession::canBrowseChanged, &ViewerSession::canPlayAudioChanged,
                    &ViewerSession::audioOnChanged, &ViewerSession::shareClipboardChanged,
                    &ViewerSession::showStatsChanged);
    // Handled apart from the list above because the toggles must match the new displays before the
    // scheduled sync() compares their ids.
    connect(&session_, &ViewerSession::displaysChanged, this, [this] {
        rebuildDisplays();
        resync_->schedule();
    });
    // The toggles are inserted before view_, so it must exist by now. sync() comes last, as it
    // touches every control made above without testing for null.
    rebuildDisplays();
    sync();
}

void SessionToolbar::addStatusItem(QWidget* item) {
    statusRow_->addWidget(item);
}

QAction* SessionToolbar::addControl(const QString& name, const QString& labelKey, const QString& symbolName,
                                    bool checkable) {
    QAction* action = addAction(symbol(symbolName), L(labelKey));
    action->setObjectName(name);
    action->setCheckable(checkable);
    // An icon does not tell which symbol it was made from, so the name is kept beside it. Code
    // that changes the icon later has to change this too, as sync() does for sound.
    action->setProperty("symbol", symbolName);
    return action;
}

QMenu* SessionToolbar::viewMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(u"viewMenu"_s);
    menu->addSection(L(u"Vista"_s));
    viewModes_ = new QActionGroup(menu);
    fitMode_ = menu->addAction(L(u"Ajustar a la ventana"_s));
    realSizeMode_ = menu->addAction(L(u"Tamaño real (píxel a píxel)"_s));
    for (auto [action, mode] :
         {std::pair{fitMode_, ViewMode::fit}, std::pair{realSizeMode_, ViewMode::realSize}}) {
        action->setCheckable(true);
        viewModes_->addAction(action);
        // Connected to triggered, which setChecked() does not emit, so a mode reaches the session
        // when the user picks it.
        connect(action, &QAction::triggered, this, [this, mode] { session_.setViewMode(mode); });
    }
    menu->addSeparator();
    fitWindow_ = menu->addAction(L(u"Ajustar la ventana a la pantalla remota"_s));
    connect(fitWindow_, &QAction::triggered, this, [this] { session_.fitWindowToRemote(); });
    // Kept so that sync() can hide the divider together with the submenu below it.
    resolutionDivider_ = menu->addSeparator();
    // addMenu() does not take ownership; the parent passed to the submenu ties its life to this
    // menu.
    resolution_ = menu->addMenu(new RemoteResolutionMenu(session_, menu));
    return menu;
}

void SessionToolbar::rebuildDisplays() {
    const std::vector<bindings::DisplayInfo>& displays = session_.displays();
    // One toggle a display when there are two or more. A toggle's number,
    // icon and text follow from its place, so the toggles already there
    // are kept, those over go, and the missing ones are added in one go.
    const std::size_t wanted = displays.size() < 2 ? 0 : displays.size();
    // From three displays to two, the toggle numbered 3 goes; from two to one, both go, as a
    // single display needs no choice.
    while (displayToggles_.size() > wanted) {
        removeAction(displayToggles_.back());
        // Deletion waits for the event loop, so a toggle whose own signal led here stays valid
        // until its handler returns.
        displayToggles_.back()->deleteLater();
        displayToggles_.pop_back();
    }
    QList<QAction*> added;
    // Numbers start at 1: with two toggles kept and four wanted, this makes 3 and 4.
    for (std::size_t number = displayToggles_.size() + 1; number <= wanted; ++number) {
        added.append(makeDisplayToggle(static_cast<int>(number)));
    }
    insertActions(view_, added);
    displayToggles_.insert(displayToggles_.end(), added.cbegin(), added.cend());
    // Kept toggles are written again too, since the display at a given place may now have another
    // name or id. The name comes from the host and is shown as plain text.
    for (std::size_t k = 0; k < wanted; ++k) {
        displayToggles_[k]->setToolTip(plainToolTip(QString::fromStdString(displays[k].name)));
        displayToggles_[k]->setData(displays[k].id);
    }
}

QAction* SessionToolbar::makeDisplayToggle(int number) {
    auto* toggle = new QAction(displayNumberIcon(number), L(u"Pantalla %d"_s, number), this);
    toggle->setObjectName(u"display"_s + QString::number(number));
    toggle->setCheckable(true);
    // The id is read when the toggle is used, not captured, because rebuildDisplays() sets it
    // after this returns and may replace it later.
    connect(toggle, &QAction::toggled, this, [this, toggle](bool on) {
        // Switching off the display being shown selects nothing; the scheduled sync() puts its
        // check back.
        if (on) session_.selectDisplay(toggle->data().toUInt());
        // Switched over only when the host reports the display it shows.
        resync_->schedule();
    });
    return toggle;
}

// Safe to repeat: it derives what it sets from the session's present values, so it does not matter
// which notification led here or how many were merged. A new session value shown on the toolbar
// needs both a line here and its signal in the constructor's follow() call.
void SessionToolbar::sync() {
    const bool connected = session_.state().isConnected();
    statusAction_->setVisible(connected);

    // The check goes by display id, not by place. While no toggle carries the session's id, none
    // is checked.
    for (QAction* toggle : displayToggles_)
        showChecked(toggle, toggle->data().toUInt() == session_.displayID());

    showChecked(fitMode_, session_.viewMode() == ViewMode::fit);
    showChecked(realSizeMode_, session_.viewMode() == ViewMode::realSize);
    resolutionDivider_->setVisible(session_.canSetResolution());
    resolution_->setVisible(session_.canSetResolution());

    const bool allowed = session_.controlAllowed();
    // Sending the keys takes both the host's permission and control being switched on; the control
    // toggle itself needs just the permission.
    ctrlAltDelete_->setEnabled(allowed && session_.controlling());
    control_->setEnabled(allowed);
    showChecked(control_, session_.controlling());
    control_->setToolTip(allowed ? L(u"Enviar tu ratón y teclado al otro equipo"_s)
                                 : L(u"El otro equipo solo permite ver"_s));

    const bool canBrowse = session_.canBrowse();
    files_->setEnabled(canBrowse);
    files_->setToolTip(canBrowse ? L(u"Ver los archivos del otro equipo y descargarlos"_s)
                                 : L(u"El otro equipo no permite descargar sus archivos"_s));

    const bool audioOn = session_.audioOn();
    sound_->setVisible(session_.canPlayAudio());
    showChecked(sound_, audioOn);
    const QString soundSymbol = audioOn ? u"speaker.wave.2"_s : u"speaker.slash"_s;
    sound_->setIcon(symbol(soundSymbol));
    sound_->setProperty("symbol", soundSymbol);
    const QString soundHelp =
        audioOn ? L(u"Silenciar el sonido del otro equipo"_s) : L(u"Oír el sonido del otro equipo"_s);
    sound_->setToolTip(soundHelp);
    // The button shows only an icon, so a screen reader is given the same changing sentence as the
    // tool tip.
    if (QWidget* button = widgetForAction(sound_)) button->setAccessibleName(soundHelp);

    showChecked(clipboard_, session_.shareClipboard());
    showChecked(stats_, session_.showStats());
}

}  // namespace ov::app
