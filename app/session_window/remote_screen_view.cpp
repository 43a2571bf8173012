/*
 * Holds the remote picture's input view in a scroll area and keeps the view's size, the scrollers
 * and the reported picture area in step. Resizes, new video sizes and the real size switch all go
 * through layoutDocument(). It also follows the window it sits in, to report full screen changes,
 * and takes dropped local files, which it passes on by signal.
 */
#include "app/session_window/remote_screen_view.hpp"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWindow>

#include <cmath>

#include "app/session_window/document_layout.hpp"
#include "kit/display/frame_sink.hpp"

namespace ov::app {

RemoteScreenView::RemoteScreenView(kit::FrameSink& sink, QWidget* parent)
    : QScrollArea(parent), sink_(&sink), input_(new kit::RemoteInputView) {
    setFrameShape(QFrame::NoFrame);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    viewport()->setPalette(black);
    viewport()->setAutoFillBackground(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // layoutDocument() alone sizes the input view; a resizable widget would be stretched by the
    // scroll area as well.
    setWidgetResizable(false);
    setWidget(input_);
    input_->setPicture(&sink);
    input_->setVideoSize(sink.videoSize());
    connect(&sink, &kit::FrameSink::videoSizeChanged, this, [this](QSize size) {
        input_->setVideoSize(size);
        layoutDocument();
    });
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

RemoteScreenView::~RemoteScreenView() {
    // Qt deletes children with their parent; a sink without a parent is not among them and can
    // outlive this view.
    if (sink_) sink_->setParent(nullptr);
}

void RemoteScreenView::setOnInput(kit::RemoteInputView::InputHandler onInput) {
    input_->setOnInput(std::move(onInput));
}

void RemoteScreenView::setCanDropFiles(std::function<bool()> canDropFiles) {
    canDropFiles_ = std::move(canDropFiles);
}

void RemoteScreenView::setRealSize(bool realSize) {
    if (realSize != realSize_) {
        realSize_ = realSize;
        const auto policy = realSize ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
        setHorizontalScrollBarPolicy(policy);
        setVerticalScrollBarPolicy(policy);
        // Only noted here, as the video may have no size yet; layoutDocument() does the scrolling.
        // Leaving real size drops a pending request.
        needsScrollToTop_ = realSize;
    }
    layoutDocument();
}

void RemoteScreenView::setControlling(bool controlling) {
    input_->setControlling(controlling);
    if (!controlling) return;
    QWidget* window = input_->window();
    if (window != input_ && window->isVisible() && window->focusWidget() != input_) input_->setFocus();
}

double RemoteScreenView::scale() const {
    const QWindow* handle = window()->windowHandle();
    // A window not yet created has no handle, hence the fallback. Each layout reads the scale
    // afresh, so the display's own ratio counts from the first layout after the window is shown.
    return handle && window()->isVisible() ? handle->devicePixelRatio() : kScaleWithoutWindow;
}

void RemoteScreenView::layoutDocument() {
    const double scale = this->scale();
    input_->setRealSizeScale(realSize_ ? std::optional<double>(scale) : std::nullopt);
    const QSize video = input_->videoSize();
    // The room as if no scroller were shown. The viewport's current size would let scrollers
    // already present influence whether they are needed.
    QSizeF visible(maximumViewportSize());
    if (realSize_ && scale > 0) {
        // Classic scrollers are not drawn over the picture: they take room.
        visible = roomBesideScrollers(
            visible, QSizeF(video) / scale,
            QSizeF(verticalScrollBar()->sizeHint().width(), horizontalScrollBar()->sizeHint().height()));
    }
    const QSizeF size = documentSize(visible, video, scale, realSize_);
    // Rounded up so that no edge is cut off: 1367 pixels at scale 2 are 683.5 points and give 684.
    const QSize document(static_cast<int>(std::ceil(size.width())),
                         static_cast<int>(std::ceil(size.height())));
    if (input_->size() != document) input_->resize(document);
    // Waits for a video size, then runs once, so that later layouts leave the user's scroll
    // position alone.
    if (needsScrollToTop_ && video.width() > 0) {
        needsScrollToTop_ = false;
        horizontalScrollBar()->setValue(0);
        verticalScrollBar()->setValue(0);
    }
    const QRect area = pictureArea();
    if (area != pictureArea_) {
        pictureArea_ = area;
        emit pictureAreaChanged();
    }
}

QRect RemoteScreenView::pictureArea() const {
    const QRect shown = viewport()->geometry();
    if (input_->videoSize().isEmpty()) return shown;
    // A picture scaled to fit may start or end inside a pixel: only whole ones count.
    const QRectF picture = input_->videoRect().translated(input_->mapTo(this, QPointF(0, 0)));
    const QPoint topLeft(static_cast<int>(std::ceil(picture.left())),
                         static_cast<int>(std::ceil(picture.top())));
    const QPoint end(static_cast<int>(std::floor(picture.right())),
                     static_cast<int>(std::floor(picture.bottom())));
    // A QRect includes both its corner points, so the end moves back by one: a picture from 10.5
    // to 89.5 starts at 11 and ends at pixel 88.
    return shown.intersected(QRect(topLeft, end - QPoint(1, 1)));
}

QList<QUrl> RemoteScreenView::droppedFiles(const QMimeData* data) {
    QList<QUrl> files;
    if (!data || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls()) {
        // Web links are URLs too and are left out; a mixed drag keeps its local files.
        if (url.isLocalFile()) files.append(url);
    }
    return files;
}

void RemoteScreenView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    layoutDocument();
    // Sent after the layout, so that a listener finds the new picture area in place.
    if (event->size() != event->oldSize()) emit resized();
}

bool RemoteScreenView::event(QEvent* event) {
    const bool handled = QScrollArea::event(event);
    // ParentChange reaches the moved widget itself; when an ancestor moves to another window, the
    // next Show finds the new one.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) watchWindow();
    return handled;
}

void RemoteScreenView::watchWindow() {
    QWidget* window = this->window();
    if (window == watchedWindow_) return;
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    // A view that is its own window is not watched.
    watchedWindow_ = window != this ? window : nullptr;
    if (!watchedWindow_) return;
    watchedWindow_->installEventFilter(this);
    emit resized();
}

bool RemoteScreenView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::WindowStateChange) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        const bool wasFull = change->oldState().testFlag(Qt::WindowFullScreen);
        // The event carries the old state and the window already has the new one. Maximising gives
        // false for both, so nothing is sent.
        if (wasFull != watchedWindow_->isFullScreen()) emit resized();
    }
    return QScrollArea::eventFilter(watched, event);
}

bool RemoteScreenView::acceptsFiles(const QMimeData* data) const {
    return canDropFiles_() && !droppedFiles(data).isEmpty();
}

void RemoteScreenView::dragEnterEvent(QDragEnterEvent* event) {
    if (!acceptsFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit dropTargetedChanged(true);
}

void RemoteScreenView::dragMoveEvent(QDragMoveEvent* event) {
    // Asked again at each move, since the answer of canDropFiles_ may change during a drag.
    if (!acceptsFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void RemoteScreenView::dragLeaveEvent(QDragLeaveEvent* event) {
    event->accept();
    emit dropTargetedChanged(false);
}

void RemoteScreenView::dropEvent(QDropEvent* event) {
    // Comes before the checks because a drop brings no leave event: a refused drop must end the
    // targeted state too.
    emit dropTargetedChanged(false);
    const QList<QUrl> files = droppedFiles(event->mimeData());
    if (!canDropFiles_() || files.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit filesDropped(files);
}

}  // namespace ov::app
