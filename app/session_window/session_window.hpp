#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <QString>

#include <optional>

#include "app/session_window/file_status_area.hpp"
#include "app/session_window/stats_panel.hpp"

namespace ov::app {

class DropHint;
class RemoteScreenView;
class SessionOverlay;
class ViewerSession;

// The window of one viewer session: the remote screen on black, titled with
// the other machine's name and remote ID, and over the screen, from back to
// front, the status overlay while not connected, the statistics panel
// (while asked for and connected, in the bottom-trailing corner of the
// shown picture), the drop hint and the file status area.
// The session's toolbar and its file browser are added by the owner.
//
// Closing the window, by any means, or destroying it ends the session;
// minimising or hiding it does not.
class SessionWindow : public QMainWindow {
    Q_OBJECT

public:
    // The size a new session window opens at where its screen has room for it.
    static constexpr QSize kDefaultSize{1280, 820};
    static constexpr int kMinimumWidth = 640;
    static constexpr int kMinimumHeight = 420;
    static constexpr int kStatsInset = 14;

    SessionWindow(ViewerSession& session, FileStatusRows rows, QWidget* parent = nullptr);
    ~SessionWindow() override;

    ViewerSession& session() const { return session_; }

    // The session's name as it is given (a very long one cut), else "Equipo"
    // and the grouped remote ID.
    static QString titleFor(const std::optional<QString>& name, const QString& remoteID);
    // The grouped remote ID.
    static QString subtitleFor(const QString& remoteID);

    RemoteScreenView* screen() const { return screen_; }
    SessionOverlay* overlay() const { return overlay_; }
    // While shown.
    StatsPanel* statsPanel() const { return stats_; }
    DropHint* dropHint() const { return dropHint_; }
    FileStatusArea* fileStatus() const { return fileStatus_; }

signals:
    // The window closed and ended its session.
    void sessionEnded();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleSync();
    void sync();
    void placeLayers();
    void placeStats();
    void setDropTargeted(bool targeted);
    void endSession();

    ViewerSession& session_;
    QWidget* content_;
    RemoteScreenView* screen_;
    SessionOverlay* overlay_;
    QPointer<StatsPanel> stats_;
    DropHint* dropHint_;
    FileStatusArea* fileStatus_;
    bool syncScheduled_ = false;
    bool ended_ = false;
};

}  // namespace ov::app
