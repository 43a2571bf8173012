/*
 * Draws a three-quarter arc and turns it with a timer that runs only between the show and hide
 * events, so a hidden spinner asks for no repaints. Each tick moves the angle, which the next
 * paint reads.
 */
#include "app/session_window/busy_spinner.hpp"

#include <QPainter>
#include <QPen>

namespace ov::app {

namespace {
constexpr int kStepDegrees = 30;
constexpr int kStepMs = 80;
}  // namespace

BusySpinner::BusySpinner(int diameter, QColor colour, QWidget* parent)
    : QWidget(parent), diameter_(diameter), colour_(colour) {
    setFixedSize(diameter_, diameter_);
    turn_.setInterval(kStepMs);
    connect(&turn_, &QTimer::timeout, this, [this] {
        // Twelve steps at 80 ms make one turn in 0.96 s; the remainder keeps the angle between 0
        // and 330.
        angle_ = (angle_ + kStepDegrees) % 360;
        update();
    });
}

QSize BusySpinner::sizeHint() const {
    return {diameter_, diameter_};
}

void BusySpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal width = diameter_ / 10.0;
    QPen pen(colour_, width, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    // Half the stroke falls outside its path, so the circle is inset: at diameter 20 the pen is 2
    // wide and the circle 16.
    const QRectF circle = QRectF(rect()).adjusted(width, width, -width, -width);
    // Qt counts angles in sixteenths of a degree, counter-clockwise.
    painter.drawArc(circle, -angle_ * 16, 270 * 16);
}

void BusySpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    turn_.start();
}

void BusySpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    turn_.stop();
}

}  // namespace ov::app
