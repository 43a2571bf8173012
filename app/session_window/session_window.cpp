#include "app/session_window/session_window.hpp"

#include <QCloseEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>

#include "app/core/shown_text.hpp"
#include "app/session_window/drop_hint.hpp"
#include "app/session_window/overlay_content.hpp"
#include "app/session_window/remote_screen_view.hpp"
#include "app/session_window/session_overlay.hpp"
#include "app/session_window/stats_panel.hpp"
#include "app/theme/brand.hpp"
#include "app/theme/remote_id_format.hpp"
#include "app/viewer/viewer_session.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {

SessionWindow::SessionWindow(ViewerSession& session, FileStatusRows rows, QWidget* parent)
    : QMainWindow(parent),
      session_(session),
      content_(new QWidget(this)),
      screen_(new RemoteScreenView(session.sink(), content_)),
      overlay_(new SessionOverlay(content_)),
      dropHint_(new DropHint(content_)),
      fileStatus_(new FileStatusArea(session, std::move(rows), content_)) {
    QPalette tinted = palette();
    tinted.setColor(QPalette::Highlight, Brand::accent());
    setPalette(tinted);
    QPalette black = content_->palette();
    black.setColor(QPalette::Window, Qt::black);
    content_->setPalette(black);
    content_->setAutoFillBackground(true);
    // The file status card floats over the remote screen in the window's own
    // colours, not in the black behind the screen, or its texts would not show.
    QPalette card = fileStatus_->palette();
    card.setColor(QPalette::Window, tinted.color(QPalette::Window));
    fileStatus_->setPalette(card);
    content_->setMinimumSize(kMinimumWidth, kMinimumHeight);
    content_->installEventFilter(this);
    setCentralWidget(content_);
    resize(kDefaultSize);
    dropHint_->hide();

    const QString title = titleFor(session.name(), session.remoteID());
    const QString subtitle = subtitleFor(session.remoteID());
    // The title bar has one line: the subtitle follows a name after a dash.
    setWindowTitle(session.name() ? title + QStringLiteral(" — ") + subtitle : title);

    QPointer<ViewerSession> weak(&session);
    screen_->setOnInput([weak](const kit::RemoteInput& input) {
        if (weak) weak->sendInput(input);
    });
    screen_->setCanDropFiles([weak] { return weak && weak->state().isConnected(); });
    connect(screen_, &RemoteScreenView::dropTargetedChanged, this, &SessionWindow::setDropTargeted);
    connect(screen_, &RemoteScreenView::filesDropped, &session_, &ViewerSession::sendFiles);
    connect(screen_, &RemoteScreenView::resized, &session_, &ViewerSession::screenViewResized);
    connect(screen_, &RemoteScreenView::pictureAreaChanged, this, &SessionWindow::placeLayers);
    session_.setScreenView(screen_);
    connect(fileStatus_, &FileStatusArea::geometryChanged, this, &SessionWindow::placeLayers);
    connect(overlay_, &SessionOverlay::actionRequested, this, [this](OverlayAction action) {
        switch (action) {
            case OverlayAction::cancel:
            case OverlayAction::close:
                close();
                break;
            case OverlayAction::retry:
                session_.beginReconnecting();
                break;
            case OverlayAction::reconnect:
                session_.reconnect();
                break;
        }
    });

    for (auto changed : {&ViewerSession::stateChanged, &ViewerSession::controllingChanged,
                         &ViewerSession::controlAllowedChanged, &ViewerSession::showStatsChanged,
                         &ViewerSession::statsChanged, &ViewerSession::reconnectAttemptChanged,
                         &ViewerSession::reconnectGaveUpChanged, &ViewerSession::viewModeChanged}) {
        connect(&session_, changed, this, &SessionWindow::scheduleSync);
    }
    sync();
}

SessionWindow::~SessionWindow() {
    endSession();
}

QString SessionWindow::titleFor(const std::optional<QString>& name, const QString& remoteID) {
    // A device name from the web service, as its owner wrote it.
    if (name) return shownPeerText(*name, maxShownName);
    return kit::L(QStringLiteral("Equipo %@"), RemoteIDFormat::format(remoteID));
}

QString SessionWindow::subtitleFor(const QString& remoteID) {
    return RemoteIDFormat::format(remoteID);
}

void SessionWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) endSession();
}

void SessionWindow::endSession() {
    if (ended_) return;
    ended_ = true;
    session_.close();
    emit sessionEnded();
}

bool SessionWindow::eventFilter(QObject* watched, QEvent* event) {
    // The type is asked first: a statistics panel being destroyed still sends
    // events through here, and is no panel any more.
    if (event->type() == QEvent::Resize && (watched == content_ || watched == stats_)) placeLayers();
    return QMainWindow::eventFilter(watched, event);
}

void SessionWindow::scheduleSync() {
    if (syncScheduled_) return;
    syncScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        syncScheduled_ = false;
        sync();
    });
}

void SessionWindow::sync() {
    const auto& state = session_.state();
    overlay_->present(overlayContent(state, session_.reconnectAttempt(), session_.reconnectGaveUp()));

    const bool statsShown = session_.showStats() && state.isConnected();
    if (statsShown && !stats_) {
        stats_ = new StatsPanel(session_, content_);
        // It grows and shrinks with its values: its corner stays in place.
        stats_->installEventFilter(this);
        stats_->show();
    } else if (!statsShown) {
        delete stats_.data();
    }

    // Control needs all three, read in this order.
    screen_->setControlling(state.isConnected() && session_.controlling() && session_.controlAllowed());
    // Lays the picture out again: a new snapshot may carry a new size.
    screen_->setRealSize(session_.viewMode() == ViewMode::realSize);
    if (!state.isConnected()) setDropTargeted(false);
    placeLayers();
}

void SessionWindow::placeStats() {
    stats_->adjustSize();
    // Over the black beside a letterboxed picture the dark panel would seem
    // cut off: it keeps to the picture, and within the view when the picture
    // is too small for it.
    const QRect view = screen_->viewport()->geometry().translated(screen_->pos());
    const QRect picture = screen_->pictureArea().translated(screen_->pos());
    const QSize size = stats_->size();
    const int x = picture.right() + 1 - kStatsInset - size.width();
    const int y = picture.bottom() + 1 - kStatsInset - size.height();
    stats_->move(std::max(x, view.left() + kStatsInset), std::max(y, view.top() + kStatsInset));
}

void SessionWindow::setDropTargeted(bool targeted) {
    dropHint_->setVisible(targeted);
    placeLayers();
}

void SessionWindow::placeLayers() {
    const QRect area = content_->rect();
    screen_->setGeometry(area);
    overlay_->setGeometry(area);
    if (stats_) placeStats();
    dropHint_->setGeometry(
        area.adjusted(DropHint::kInset, DropHint::kInset, -DropHint::kInset, -DropHint::kInset));

    const QSize wanted = fileStatus_->sizeHint();
    const int width = std::min(wanted.width(), area.width());
    const int height =
        fileStatus_->hasHeightForWidth() ? fileStatus_->heightForWidth(width) : wanted.height();
    fileStatus_->setGeometry(area.center().x() + 1 - width / 2,
                             area.bottom() + 1 - FileStatusArea::kBottomMargin - height, width, height);

    // Back to front.
    overlay_->raise();
    if (stats_) stats_->raise();
    dropHint_->raise();
    fileStatus_->raise();
}

}  // namespace ov::app
