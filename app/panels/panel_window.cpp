#include "app/panels/panel_window.hpp"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace ov::app {

PanelWindow::PanelWindow() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window takes its content's size, and follows it when it changes.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void PanelWindow::setContent(QWidget* content) {
    delete content_;
    content_ = content;
    layout()->addWidget(content);
    // In a window on screen a new child would be shown only later, after the
    // window was fitted to its stale size.
    if (isVisible()) content->show();
    layout()->activate();
}

void PanelWindow::anchor(PanelPosition position) {
    anchor_ = position;
    place();
}

void PanelWindow::place() {
    // The tray's screen is not known on X11: the primary screen stands for it.
    const QScreen* screen = anchor_ ? QGuiApplication::primaryScreen() : this->screen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    const QPoint wanted = anchor_ ? anchor_(available, size()) : pos();
    // A window wider or taller than the area keeps its top-left corner on it.
    const int x = std::max(std::min(wanted.x(), available.x() + available.width() - width()), available.x());
    const int y =
        std::max(std::min(wanted.y(), available.y() + available.height() - height()), available.y());
    move(x, y);
}

void PanelWindow::resizeEvent(QResizeEvent* event) {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
    QWidget::resizeEvent(event);
    // Content that changed after the window was placed: it grows from its corner.
    place();
}

void PanelWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Put where the user wants it: it stays there.
    anchor_ = nullptr;
    // The window manager moves the window where it can; elsewhere it is moved by hand.
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    grab_ = event->position().toPoint();
}

void PanelWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!grab_ || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    move(event->globalPosition().toPoint() - *grab_);
}

void PanelWindow::mouseReleaseEvent(QMouseEvent* event) {
    grab_.reset();
    QWidget::mouseReleaseEvent(event);
}

}  // namespace ov::app
