#pragma once

#include <QToolBar>

#include <functional>
#include <vector>

class QActionGroup;
class QHBoxLayout;
class QToolButton;

namespace ov::app {

class RemoteResolutionMenu;
class Resync;
class ViewerSession;

// The session window's toolbar. At its leading end, while the session is
// connected, the status group (the window puts its latency label and
// security-code badge there); at the trailing end the session's controls:
// one toggle per remote display when there are two or more, the view menu
// (view mode, fitting the window, the remote resolution), Ctrl+Alt+Supr,
// control, the remote files, sound, clipboard, statistics and disconnect.
// Every control reads the session and calls one of its operations; the
// toolbar keeps no state of its own.
class SessionToolbar final : public QToolBar {
    Q_OBJECT

public:
    // `close` closes the session window (and with it the session).
    SessionToolbar(ViewerSession& session, std::function<void()> close, QWidget* parent = nullptr);

    // Adds a widget to the status group, after those added before.
    void addStatusItem(QWidget* item);

    // The controls, for the window's menus and for tests.
    const std::vector<QAction*>& displayToggles() const { return displayToggles_; }
    QAction* viewMenuAction() const { return view_; }
    QAction* fitModeAction() const { return fitMode_; }
    QAction* realSizeModeAction() const { return realSizeMode_; }
    QAction* fitWindowAction() const { return fitWindow_; }
    QAction* resolutionMenuAction() const { return resolution_; }
    QAction* ctrlAltDeleteAction() const { return ctrlAltDelete_; }
    QAction* controlAction() const { return control_; }
    QAction* filesAction() const { return files_; }
    QAction* soundAction() const { return sound_; }
    QAction* clipboardAction() const { return clipboard_; }
    QAction* statsAction() const { return stats_; }
    QAction* disconnectAction() const { return disconnect_; }
    QWidget* statusGroup() const { return statusGroup_; }
    QAction* statusGroupAction() const { return statusAction_; }

private:
    QAction* addControl(const QString& name, const QString& labelKey, const QString& symbolName,
                        bool checkable);
    QMenu* viewMenu();
    void rebuildDisplays();
    // The toggle of the `number`th display, its display's id still to be set.
    QAction* makeDisplayToggle(int number);
    void sync();

    ViewerSession& session_;
    Resync* resync_;
    QWidget* statusGroup_;
    QHBoxLayout* statusRow_;
    QAction* statusAction_;
    std::vector<QAction*> displayToggles_;
    QAction* view_ = nullptr;
    QActionGroup* viewModes_ = nullptr;
    QAction* fitMode_ = nullptr;
    QAction* realSizeMode_ = nullptr;
    QAction* fitWindow_ = nullptr;
    QAction* resolutionDivider_ = nullptr;
    QAction* resolution_ = nullptr;
    QAction* ctrlAltDelete_ = nullptr;
    QAction* control_ = nullptr;
    QAction* files_ = nullptr;
    QAction* sound_ = nullptr;
    QAction* clipboard_ = nullptr;
    QAction* stats_ = nullptr;
    QAction* disconnect_ = nullptr;
};

}  // namespace ov::app
