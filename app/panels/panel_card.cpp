/*
 * Lays one content widget out inside a padded card and paints the card behind it: a rounded fill
 * first, then the optional hairline over that fill.
 */
#include "app/panels/panel_card.hpp"

#include <QPainter>
#include <QVBoxLayout>

#include "app/panels/panel_window.hpp"
#include "app/theme/palette.hpp"

namespace ov::app {

PanelCard::PanelCard(QWidget* content, QMargins padding, bool outlined, QWidget* parent)
    : QWidget(parent), outlined_(outlined) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding);
    layout->addWidget(content);
}

void PanelCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = PanelWindow::kCornerRadius;
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    if (!outlined_) return;
    // A 1 px pen straddles its path, so the path moves in by half a pixel to keep the whole line
    // within the widget. The radius shrinks alike, from 12 to 11.5, so both curves share their
    // centres.
    const qreal inset = 0.5;
    painter.setPen(QPen(withOpacity(primaryColor(palette()), kOutlineOpacity), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius - inset,
                            radius - inset);
}

}  // namespace ov::app
