#include "app/panels/panel_window.hpp"

#include <QMouseEvent>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>
#include <QWindow>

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

void PanelWindow::resizeEvent(QResizeEvent* event) {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
    QWidget::resizeEvent(event);
}

void PanelWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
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
